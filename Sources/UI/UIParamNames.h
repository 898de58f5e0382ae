#pragma once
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
inline constexpr char AttrParam[] = "param";
inline constexpr char AttrInterfaceClient[] = "interface-client";

// Attributes of the converter, the range and the monitor
inline constexpr char AttrAttr[] = "attr";
inline constexpr char AttrIncr[] = "incr";
inline constexpr char AttrIsInteger[] = "is-integer";
inline constexpr char AttrIsIgnoreNegative[] = "is-ignore-negative";
inline constexpr char AttrMin[] = "min";
inline constexpr char AttrMax[] = "max";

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
// Local application-data item of the computed theme colours
inline constexpr char AppDataPaletteCache[] = "ui-palette-cache";
// Suffix of a hover name: after a one-piece colour name, and after any other
inline constexpr char HoverSuffixSingle[] = "_Hover";
inline constexpr char HoverSuffix[] = "Hover";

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
