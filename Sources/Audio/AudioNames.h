/*
 * Supplies the tags, attribute names and attribute texts for parameter declarations and value
 * converters, as plain character arrays in one namespace. Being inline constexpr, each array is a
 * single object however many sources include it. Other headers add to the same namespace, so a new
 * identifier must be unique across them, though two identifiers may share a text, as
 * AttrElementSize and GenElementSize do.
 */
#pragma once

namespace zek::names {

// Class tags of the parameter declarations and the value converters
inline constexpr char TagAudioParam[] = "audio:param";
inline constexpr char TagCvtEnum[] = "audio:cvt-enum";
inline constexpr char TagCvtFreq[] = "audio:cvt-freq";
inline constexpr char TagCvtGain[] = "audio:cvt-gain";
inline constexpr char TagCvtReal[] = "audio:cvt-real";
inline constexpr char TagCvtText[] = "audio:cvt-text";
inline constexpr char TagCvtTime[] = "audio:cvt-time";

// Attributes of "audio:param"
inline constexpr char AttrElementSize[] = "element-size";
inline constexpr char AttrDataType[] = "data-type";
inline constexpr char AttrIsSingleGroup[] = "is-single-group";
inline constexpr char AttrIsSingleElement[] = "is-single-element";
// Persistent and storable are separate attributes, yet CAudioParam::isStorable() accepts a
// parameter when either flag is set.
inline constexpr char AttrIsPersistent[] = "is-persistent";
inline constexpr char AttrIsStorable[] = "is-storable";
inline constexpr char AttrIsGlobal[] = "is-global";
inline constexpr char AttrVisualName[] = "visual-name";
inline constexpr char AttrParamRegistry[] = "param-registry";
inline constexpr char AttrConverter[] = "converter";
inline constexpr char AttrMinValues[] = "min-values";
inline constexpr char AttrMaxValues[] = "max-values";
inline constexpr char AttrStateNames[] = "state-names";
inline constexpr char AttrDefValues[] = "def-values";

// Texts of "data-type"
inline constexpr char DataTypeString[] = "string";
inline constexpr char DataTypeStr[] = "str";
// Text of one character, not the integer 1 that the parameter code compares a layout's dataType
// with.
inline constexpr char DataTypeOne[] = "1";
inline constexpr char DataTypeRaw[] = "raw";

// Attributes of the converters
inline constexpr char AttrLabel[] = "label";
inline constexpr char AttrIsDiscrete[] = "is-discrete";
inline constexpr char AttrScalePower[] = "scale-power";
inline constexpr char AttrScaleThreshold[] = "scale-threshold";
inline constexpr char AttrDecimals[] = "decimals";
inline constexpr char AttrIsLog[] = "is-log";
inline constexpr char AttrScale[] = "scale";
inline constexpr char AttrIsExact[] = "is-exact";
inline constexpr char AttrIsPrecise[] = "is-precise";

} // namespace zek::names
