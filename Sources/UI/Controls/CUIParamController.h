#pragma once
#include "CArray.h"
#include "CDragInfo.h"
#include "CGlobalSettings.h"
#include "CMap.h"
#include "CTarget.h"
#include "CView.h"

namespace zek {

class CControlSurfaceExtern;
class CDragModifier;
class CUIParam;

// The gesture controller ("ui:ui-param-controller"): an invisible child view that
// turns drags, wheel steps and one-shot scales into changes of the elements of one
// UI parameter ("ui-param"), in automation units. A drag shifts or scales the
// dragged elements from their values at its start and becomes one undo step; a
// wheel step is its own combinable step. Writes may be throttled to a timer
// ("update-fps"): the latest value per element waits for the next tick. A drag can
// follow a master controller's pointer, and a scale drag shows its factor in a
// read-out caption ("scale-readout").
//
// Ownership: owns its throttle timer child through the tree; the UI parameters,
// surface, drag modifier, master and read-out are borrowed and looked up by name
// (a failed lookup is logged and retried at the next gesture). UI thread only.
class CUIParamController : public CView {
public:
    enum EChangeMode : int { ModeScale = 0, ModeShift = 1, ModeManual = 2 };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CUIParamController() override;
    long init() override;

    virtual long attrUpdateFPS(CAttribute& value);
    virtual long onAdvanceScale(CAttributeMap& args);
    virtual long onAdvanceShift(CAttributeMap& args);
    virtual long onFinishScale();
    virtual long onFinishShift();
    virtual long onScale(CAttributeMap& args);
    virtual long onStartScale(CAttributeMap& args);
    virtual long onStartShift(CAttributeMap& args);
    virtual long onUpdateTimer();

    // element or count -1: all elements. master may be null.
    void startDrag(EChangeMode mode, int element, int count, CUIParamController* master);
    // The pointer movement since startDrag, applied to the dragged elements.
    void move(bool fine, bool invert, bool autoLimits);
    // Flushes throttled values, closes the gesture's undo step and stops the drag.
    void finish();
    // One wheel step on count elements from element, clamped to 0..1.
    void shift(double delta, int element, int count, bool fine);
    // Scales about the axis at once; one undo step.
    void scale(double factor, int element, int count);
    // Each element to its default, one undo step each.
    void reset(int element, int count);
    // Manual drags: writes value to every dragged element.
    void setValueManually(double value);

    // Value 0 of the element in the current group (value 1 of a pair element).
    double getParamAutomation(int element);
    double getParamReal(int element);
    // Writes that value of the element, keeping its other values.
    void setParamAutomation(int element, double value);
    int getUIElementCount();
    double calcAxis(bool ignoreZeroAxis);
    // fps < 1 removes the throttle.
    long setFPS(int fps);
    void updateUIParams();
    void startUIParamChange();

    CUIParam* getUIParam() const { return uiParam_; }
    CDragInfo& getDragInfo() { return dragInfo_; }
    bool getIsDragging() const { return isDragging_; }
    bool getIsThrottled() const { return updateTimer_ != nullptr; }
    double getSensitivity() const { return sensitivity_; }
    // The automation change per pixel of drag; set by startDrag, a control may
    // replace it while the drag runs.
    void setDragPrecision(double precision) { dragInfo_.scale = precision; }

protected:
    static long _attrUpdateFPS(CObject* object, CAttribute& value);
    static long _onAdvanceScale(CObject* object, CAttributeMap& args);
    static long _onAdvanceShift(CObject* object, CAttributeMap& args);
    static long _onFinishScale(CObject* object);
    static long _onFinishShift(CObject* object);
    static long _onScale(CObject* object, CAttributeMap& args);
    static long _onStartScale(CObject* object, CAttributeMap& args);
    static long _onStartShift(CObject* object, CAttributeMap& args);
    static long _onUpdateTimer(CObject* object);

private:
    // The value index the controller edits: 1 for pair elements.
    int valueIndex() const { return isPairElement_ ? 1 : 0; }
    bool isDiscrete() const;
    // Automation value of the nearest whole real value.
    double roundDiscrete(double automation) const;
    // The automation change of one whole real step from automation, up or down.
    double discreteStep(double automation, bool up) const;
    // "element" and "element-count" as integers; -1 when missing or not numbers.
    static int elementArg(CAttributeMap& args, char const* name);
    // Resolves the named object of attr while out is still null; logs a failure.
    template <class T> bool lookUp(T*& out, char const* attr);
    CObject* getScaleReadoutParent() const;
    void releaseTimer();

    double axis_ = 0.5;
    EChangeMode changeMode_ = ModeShift;
    CControlSurfaceExtern* controlSurface_ = nullptr;
    CMap<int, double> pendingValues_;
    CDragInfo dragInfo_;
    CDragModifier* dragModifier_ = nullptr;
    CArray<double> startValues_;
    int firstElement_ = 0;
    // Typed as a view: the class is incomplete here.
    CTarget<CView*> forcedMaster_;
    CTarget<CGlobalSettings*> globalSettings_;
    bool isAxisZero_ = false;
    bool isChangeOpen_ = false;
    bool isDragging_ = false;
    bool isPointerCapture_ = false;
    bool isLimitsEnabled_ = false;
    bool isPairElement_ = false;
    bool isResetToFirstDefault_ = false;
    bool isVertical_ = true;
    CUIParamController* master_ = nullptr;
    CObject* scaleReadout_ = nullptr;
    double sensitivity_ = 1.0;
    CUIParam* uiParam_ = nullptr;
    CUIParam* countParam_ = nullptr;
    CObject* updateTimer_ = nullptr;
};

} // namespace zek
