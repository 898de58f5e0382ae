#pragma once
#include "CoreNames.h"    // "param"
#include "WindowNames.h"  // "title"

// ("target", "def-value" and "update" are the core's names; "is-log" and "scale-power" the
// audio parameters'.)
// Tags, attributes, events and event arguments of the editor's parameter binding:
// handles, bridges, converters, ranges and the sample-rate monitor.
namespace zek::names {

// Class tags
inline constexpr char TagUIParam[] = "ui:ui-param";
inline constexpr char TagParamBridge[] = "ui:param-bridge";
inline constexpr char TagMinMax[] = "ui:min-max";
inline constexpr char TagUIParamConverter[] = "ui:ui-param-converter";

// Attributes of a handle
inline constexpr char AttrBridge[] = "bridge";
inline constexpr char AttrElement[] = "element";
inline constexpr char AttrGroupSelector[] = "group-selector";
inline constexpr char AttrIsUpdateOnAnyGroup[] = "is-update-on-any-group";
inline constexpr char AttrIsSimpleAttr[] = "is-simple-attr";
inline constexpr char AttrSharedAttribute[] = "shared-attribute";
inline constexpr char AttrSharedAttributeValue[] = "shared-attribute-value";
inline constexpr char AttrSimpleDefValue[] = "simple-def-value";
inline constexpr char AttrSimpleMinValue[] = "simple-min-value";
inline constexpr char AttrSimpleMaxValue[] = "simple-max-value";
// Attribute of the group selector that a handle follows
inline constexpr char AttrGroupIndex[] = "group-index";

// Attributes of a bridge
inline constexpr char AttrInterfaceClient[] = "interface-client";

// Attributes of the converter ("attr" is Core's AttrAttr), the range and the monitor
inline constexpr char AttrIncr[] = "incr";
inline constexpr char AttrIsInteger[] = "is-integer";
inline constexpr char AttrIsIgnoreNegative[] = "is-ignore-negative";
inline constexpr char AttrMin[] = "min";
inline constexpr char AttrMax[] = "max";

// The value range a control surface or spectrum shows
inline constexpr char AttrMinMax[] = "min-max";

// Events
inline constexpr char EventParamChange[] = "param-change";
inline constexpr char EventGroupChange[] = "group-change";
inline constexpr char EventUIParamReady[] = "ui-param-ready";
inline constexpr char EventValueChanged[] = "value-changed";
inline constexpr char EventReset[] = "reset";
inline constexpr char EventMinMaxUpdate[] = "min-max-update";
inline constexpr char EventMinMaxReady[] = "min-max-ready";
inline constexpr char EventUpdateSampleRate[] = "update-sample-rate";
inline constexpr char EventSampleRateChange[] = "sample-rate-change";

// Event arguments
inline constexpr char ArgGroup[] = "group";
inline constexpr char ArgElementOffset[] = "element-offset";
inline constexpr char ArgElementCount[] = "element-count";
inline constexpr char ArgIsReplacing[] = "is-replacing";
inline constexpr char ArgIndex[] = "index";
inline constexpr char ArgElement[] = "element";
inline constexpr char ArgUndoId[] = "undo-id";
inline constexpr char ArgDoCreateUndo[] = "do-create-undo";
inline constexpr char ArgUseFirstElement[] = "use-first-element";

// Handle names that the range and the monitor recognise
inline constexpr char NameUIParamMin[] = "ui-param-min";
inline constexpr char NameUIParamMax[] = "ui-param-max";
inline constexpr char NameUIParamRange[] = "ui-param-param-min-max";
inline constexpr char NameQualityParam[] = "quality-param";
inline constexpr char NameHostQualityParam[] = "host-quality-param";

// The theme: dynamic colours and the dynamic palette ("palette" and "opacity"
// are the views' names)
inline constexpr char TagDynamicColor[] = "ui:dynamic-color";
inline constexpr char AttrIsCopyParentColor[] = "is-copy-parent-color";
inline constexpr char AttrTone[] = "tone";
inline constexpr char AttrTone2[] = "tone2";
inline constexpr char AttrTone3[] = "tone3";
inline constexpr char AttrBrightness[] = "brightness";
inline constexpr char AttrContrast[] = "contrast";
inline constexpr char AttrGradientSize[] = "gradient-size";
inline constexpr char AttrIsHoverable[] = "is-hoverable";
inline constexpr char AttrIsEditable[] = "is-editable";
inline constexpr char AttrColorList[] = "color-list";
inline constexpr char EventPaletteUpdatedFromParam[] = "palette-updated-from-param";
inline constexpr char PathPaletteParam[] = ".ui-param-palette";
inline constexpr char PathPaletteNameParam[] = ".ui-param-name";
// Local application-data item of the computed theme colours
inline constexpr char AppDataPaletteCache[] = "ui-palette-cache";
// Suffix of a hover name: after a one-piece colour name, and after any other
inline constexpr char HoverSuffixSingle[] = "_Hover";
inline constexpr char HoverSuffix[] = "Hover";

// The control array (the handles' names; "ui-param-count" is also the layers')
inline constexpr char TagControlArray[] = "ui:control-array";
inline constexpr char NameUIParamCount[] = "ui-param-count";
inline constexpr char NameUIParamSelectedObject[] = "ui-param-selected-object";
inline constexpr char NameUIParamValues[] = "ui-param-values";
inline constexpr char AttrSelectedObject[] = "selected-object";
inline constexpr char AttrIsAttrMode[] = "is-attr-mode";
inline constexpr char AttrIsCallPopupResult[] = "is-call-popup-result";
inline constexpr char AttrIsDisableValuesUpdate[] = "is-disable-values-update";
inline constexpr char AttrIsIgnoreInactiveValues[] = "is-ignore-inactive-values";
inline constexpr char AttrIsUniqueValuesOnly[] = "is-unique-values-only";
inline constexpr char AttrUnknownValueChar[] = "unknown-value-char";
inline constexpr char AttrValueSeparatorChar[] = "value-separator-char";
inline constexpr char AttrObjectTag[] = "object-tag";
inline constexpr char AttrObjectCount[] = "object-count";
inline constexpr char AttrObjectValue[] = "object-value";
inline constexpr char AttrObjectTitleList[] = "object-title-list";
inline constexpr char AttrObjectValueList[] = "object-value-list";
// What each child is given, and where it names its state view
inline constexpr char AttrObjectIndex[] = "object-index";
inline constexpr char AttrObjectIndexIncr[] = "object-index-incr";
inline constexpr char AttrObjectTitle[] = "object-title";
inline constexpr char AttrObjectValueTitle[] = "object-value-title";
inline constexpr char AttrObjectStatePath[] = "object-state-path";
inline constexpr char ChildObjectPrefix[] = "object";
inline constexpr char StateError[] = "error";
inline constexpr char EventObjectTitleListUpdate[] = "object-title-list-update";
inline constexpr char EventObjectValueListUpdate[] = "object-value-list-update";
inline constexpr char EventSetObjectValueByString[] = "set-object-value-by-string";
inline constexpr char EventToggleDefaultValue[] = "toggle-default-value";
inline constexpr char EventControlArrayReady[] = "control-array-ready";
// Arguments: "set-object-value-by-string"'s text, and the text of the chosen value
// that a popup result in attribute mode adds
inline constexpr char ArgString[] = "string";
inline constexpr char ArgObjectValueString[] = "object-value-string";

// The state switch ("state-attrs" and "state-target" are the view states' names)
inline constexpr char TagStateSwitch[] = "ui:state-switch";
inline constexpr char TagStateData[] = "ui:state-data";
inline constexpr char AttrIf[] = "if";
inline constexpr char AttrStateTag[] = "state-tag";
inline constexpr char NameUIParamDynamic[] = "ui-param-dynamic";
// The element offset of the switch's handles, read live from the switch
inline constexpr char LiveSwitchElement[] = "{*/^ element}";

// A change notice for every group.
inline constexpr int AllGroups = 9999;

} // namespace zek::names
