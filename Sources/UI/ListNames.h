#pragma once

// Tags, attributes, events and object names of value lists, the group selector and
// dynamic lists. (The mark-up tag "content" is the core's; "bridge",
// "group-selector", "group-index", "interface-client", "group-change" and "index"
// are the UI parameters'; the exchange's names are in VizNames.h.)
namespace zek::names {

// Class tags
inline constexpr char TagValueListManual[] = "ui:value-list-manual";
inline constexpr char TagValueList[] = "ui:value-list";
inline constexpr char TagParamGroupSelector[] = "ui:param-group-selector";
inline constexpr char TagDynListValueList[] = "ui:dynlist-value-list";
inline constexpr char TagDynListWhatsNew[] = "ui:dynlist-whats-new";
inline constexpr char TagDynListExportSlots[] = "ui:dynlist-export-slots";
// Paragraph mark-up read as list items
inline constexpr char TagTextViewP[] = "ui:textview-p";
inline constexpr char TagTextViewBr[] = "ui:textview-br";

// Value list
inline constexpr char AttrAddEmptyValue[] = "add-empty-value";
inline constexpr char AttrIsAddManualItems[] = "is-add-manual-items";
inline constexpr char AttrMaxCapacity[] = "max-capacity";
inline constexpr char AttrSeparatorChar[] = "separator-char";
inline constexpr char AttrMarkupValue[] = "value";
inline constexpr char AttrMarkupContent[] = "content";
inline constexpr char EventUpdateValues[] = "update-values";
inline constexpr char EventValuesChanged[] = "values-changed";
inline constexpr char EventValueListReady[] = "value-list-ready";
inline constexpr char EmptyListValue[] = "---";

// Audio value list
inline constexpr char AttrMode[] = "mode";
inline constexpr char AttrUIParamTag[] = "ui-param-tag";
inline constexpr char AttrFormat[] = "format";
inline constexpr char AttrFormatId[] = "format-id";
inline constexpr char AttrMinValue[] = "min-value";
inline constexpr char AttrMaxValue[] = "max-value";
inline constexpr char AttrValueCount[] = "value-count";
inline constexpr char AttrIsHideReserve[] = "is-hide-reserve";
inline constexpr char AttrIsEnumIndexMode[] = "is-enum-index-mode";
inline constexpr char AttrEnumMinIndex[] = "enum-min-index";
inline constexpr char AttrEnumMaxIndex[] = "enum-max-index";
inline constexpr char AttrRoutingLabelMode[] = "routing-label-mode";
inline constexpr char AttrRoutingLabelDisableCurrent[] = "routing-label-disable-current";
inline constexpr char AttrRoutingLabelShowAllGroups[] = "routing-label-show-all-groups";
inline constexpr char AttrGroupColorSwatch[] = "group-color-swatch";
inline constexpr char ObjInterfaceClient[] = "ui.interface-client";
inline constexpr char EventUpdateGroupCount[] = "update-group-count";
inline constexpr char EventUpdateInternalChannelCount[] = "update-internal-channel-count";
inline constexpr char EventUpdateIOChannelCounts[] = "update-io-channel-counts";
inline constexpr char ReserveText[] = "Reserve";
// The handles an audio value list creates, and the bridges they use
inline constexpr char NameUIParamGrouping[] = "ui-param-grouping";
inline constexpr char NameUIParamGroupNames[] = "ui-param-group-names";
inline constexpr char NameUIParamInChannelNames[] = "ui-param-in-channel-names";
inline constexpr char NameUIParamInRouting[] = "ui-param-in-routing";
inline constexpr char NameUIParamMsPairs[] = "ui-param-ms-pairs";
inline constexpr char NameUIParamSidechain[] = "ui-param-sidechain";
inline constexpr char NameUIParamChannelMute[] = "ui-param-channel-mute";
inline constexpr char NameUIParamValue[] = "ui-param-value";
inline constexpr char NameUIParamGroupColor[] = "ui-param-group-color";
inline constexpr char ObjGroupingBridge[] = "ui.grouping-bridge";
inline constexpr char ObjGroupNamesBridge[] = "ui.group-names-bridge";
inline constexpr char ObjInChannelNamesBridge[] = "ui.in-channel-names-bridge";
inline constexpr char ObjInRoutingBridge[] = "ui.in-routing-bridge";
inline constexpr char ObjMsPairsBridge[] = "ui.ms-pairs-bridge";
inline constexpr char ObjSidechainBridge[] = "ui.sidechain-bridge";
inline constexpr char ObjSidechainMuteBridge[] = "ui.sidechain-mute-bridge";

// Group selector
inline constexpr char AttrActiveGroupsList[] = "active-groups-list";
inline constexpr char EventGroupSelectorReady[] = "group-selector-ready";
inline constexpr char NameUIParamGroup[] = "ui-param-group";

// Dynamic lists
inline constexpr char EventDynamicListUpdated[] = "dynamic-list-updated";
// Arguments of a popup list's "popup-result" (with "index")
inline constexpr char ArgListId[] = "list-id";
inline constexpr char ArgText[] = "text";
inline constexpr char AttrValueList[] = "value-list";
inline constexpr char AttrDynListValueListTag[] = "dynlist-value-list-tag";
inline constexpr char NameDynListValueList[] = "dynlist-value-list";
inline constexpr char AttrColorSwatch[] = "color-swatch";
inline constexpr char AttrIsImport[] = "is-import";
inline constexpr char EventUpdateSlotNames[] = "update-slot-names";
inline constexpr char NameUIParamExportSlot[] = "ui-param-export-slot";
// Preset lists over the program registry and shared-banks items
inline constexpr char TagDynListPresets[] = "ui:dynlist-presets";
inline constexpr char AttrIsCheckRoutingCompatibility[] = "is-check-routing-compatibility";
inline constexpr char AttrIsGlobalData[] = "is-global-data";
inline constexpr char AttrIsMidSide[] = "is-mid-side";
inline constexpr char AttrIsSidechain[] = "is-sidechain";
inline constexpr char AttrIsShowBanks[] = "is-show-banks";
inline constexpr char AttrStoreName[] = "store-name";
inline constexpr char AttrStoreNameUser[] = "store-name-user";
inline constexpr char EventActivatePreset[] = "activate-preset";
inline constexpr char EventSharedBanksUpdate[] = "shared-banks-update";
inline constexpr char SessionBankTitle[] = "Session Bank";
inline constexpr char FactoryBankTitle[] = "Factory ROM";
// The plug-in control: A/B, copy to the other slot, reset, the default preset
inline constexpr char TagPluginControl[] = "ui:plugin-control";
inline constexpr char EventOnAB[] = "on-ab";
inline constexpr char EventOnCopy[] = "on-copy";
inline constexpr char EventOnReset[] = "on-reset";
inline constexpr char EventDefaultPresetUpdate[] = "default-preset-update";
// Put before the name of a preset that does not suit the plug-in's routing
inline constexpr char NotApplicablePrefix[] = "(n/a) ";
// The version history under the shared root
inline constexpr char WhatsNewPattern[] = "whatsnew*";
inline constexpr char AttrVersion[] = "version";
inline constexpr char AttrDate[] = "date";

} // namespace zek::names
