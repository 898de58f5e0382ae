#pragma once
#include "CObject.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// A value range for the views that draw or edit values on an axis ("ui:min-max"):
// fixed by "min" and "max", or the display range of the parameter of a child handle
// "ui-param-param-min-max", or the current display values of the children
// "ui-param-min" and "ui-param-max". Sends "min-max-update" whenever the range
// changes and "min-max-ready" once its children are made. "is-log" and
// "scale-power" are for the consumers. Owns nothing; the handles are children.
// UI thread only.
class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    virtual long attrMin(CAttribute& value);
    virtual long attrMax(CAttribute& value);

    double getMinValue() const { return minValue_; }
    double getMaxValue() const { return maxValue_; }
    bool isLog() const { return isLog_; }
    double getScalePower() const { return scalePower_; }
    // False while the handle of either bound is inactive.
    bool isActive() const { return !(minParam_ && !isMinParamActive_) && !(maxParam_ && !isMaxParamActive_); }

protected:
    static long _attrMin(CObject* object, CAttribute& value);
    static long _attrMax(CObject* object, CAttribute& value);

private:
    long updateFromUIParam();
    // Sets the handle's active flag when it is one of the three; false otherwise.
    bool setActive(CUIParam* param, bool active);
    long setBound(double& field, double value);

    bool isLog_ = false;
    bool isMinParamActive_ = false;
    bool isMaxParamActive_ = false;
    bool isRangeParamActive_ = false;
    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    double scalePower_ = 0.0;
    CUIParam* minParam_ = nullptr;
    CUIParam* maxParam_ = nullptr;
    CUIParam* rangeParam_ = nullptr;
};

} // namespace zek
