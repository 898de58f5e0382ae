#pragma once
#include "CAudioInterfaceClient.h"
#include "CParamGroupSelector.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"

namespace zek {

class CUIParam;

// The value list whose items come from the plug-in instance ("ui:value-list"):
// group names, channel letters, input and output names, evenly spaced values,
// enumerated texts, element texts and routing labels, chosen by "mode". Reads
// parameters through UI parameter handles it creates as children, counts from the
// interface client "ui.interface-client", and follows a group selector. Rebuilds
// whenever an input changes; the base announces only real changes. While a
// required parameter is missing or inactive it lists only its leading items.
// Owns its handles (children) and references. UI thread only.
class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    enum EParamSlot {
        SlotGrouping = 0,
        SlotGroupNames = 1,
        SlotInChannelNames = 2,
        SlotInRouting = 3,
        SlotMsPairs = 6,
        SlotSidechain = 7,
        SlotChannelMute = 8,
        SlotValue = 9,
        SlotGroupColor = 10,
    };
    enum EMode {
        ModeManual = 0,
        ModeGroups,
        ModeCurGroup,
        ModeChannels,
        ModeIns,
        ModeMinMax,
        ModeOuts,
        ModeRoutingLabels,
        ModeEnumValue,
        ModeParamValues,
    };
    enum ERoutingLabelMode {
        LabelFull = 0,
        LabelActiveChannels,
        LabelActiveChannelNames,
        LabelActiveGroups,
        LabelActiveGroupsWithChannels,
        LabelActiveGroupPerChannel,
    };
    struct CParamListItem {
        bool isActive = false;
        CUIParam* param = nullptr; // a child handle
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long updateValues(CStringList& list) override;
    // Names and values are plain; the routing labels, which set names among their
    // marks, are mark-up.
    bool getIsPlainText() const override;
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    virtual long attrRoutingLabelShowAllGroups(CAttribute& value);
    virtual long attrValueCount(CAttribute& value);
    virtual long onGroupChange(CAttributeMap& args);

    long checkParamActivation(CUIParam* param, bool active);
    void requireParam(EParamSlot slot) { requiredSlots_.add(slot); }
    long linkToGroupSelector();

    // Applies a format holding exactly one floating-point conversion to value;
    // any other format is replaced by "%g". At most 127 characters.
    static CString formatValue(CString const& format, double value);

    int getMode() const { return mode_; }
    int getCurrentGroup() const { return currentGroup_; }
    bool isReady() const { return isReady_; }

protected:
    static long _attrRoutingLabelShowAllGroups(CObject* object, CAttribute& value);
    static long _attrValueCount(CObject* object, CAttribute& value);
    static long _onGroupChange(CObject* object, CAttributeMap& args);

private:
    CUIParam* slotParam(EParamSlot slot) const;
    // The slot's handle when it is registered and active.
    CUIParam* activeSlotParam(EParamSlot slot) const;
    long createParamChilds();
    void updateMinMaxValues(CStringList& list);
    void updateEnumValues(CStringList& list);
    long updateRoutingValues(CStringList& list);

    CMap<int, CParamListItem> items_;
    int currentGroup_ = -1;
    CString format_;
    int textForm_ = -1;
    CTarget<CParamGroupSelector*> groupSelector_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isReady_ = true;
    bool isHideReserve_ = true;
    bool isShowAllGroups_ = false;
    int mode_ = ModeManual;
    CArray<EParamSlot, 32> requiredSlots_;
    int routingLabelMode_ = LabelFull;
    int valueCount_ = 0;
    double minValue_ = 0.0;
    double maxValue_ = 0.0;
};

} // namespace zek
