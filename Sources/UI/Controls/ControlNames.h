#pragma once
#include "ViewNames.h"  // the alignment keywords the controls share

// Tags and attributes of the standard controls.
namespace zek::names {

// Class tags
inline constexpr char TagFrame[] = "ui:frame";
inline constexpr char TagShadow[] = "ui:shadow";
inline constexpr char TagPicture[] = "ui:picture";

// Attributes of "ui:frame" and "ui:shadow", read once by init
inline constexpr char AttrHasBorders[] = "has-borders";
inline constexpr char AttrIsFixedFrame[] = "is-fixed-frame";
inline constexpr char AttrIsIgnoreColorOpacity[] = "is-ignore-color-opacity";
inline constexpr char AttrIsTexturedBackground[] = "is-textured-background";
inline constexpr char AttrTexturedBackgroundOffsetX[] = "textured-background-offset-x";
inline constexpr char AttrSecondLayerColor[] = "second-layer-color";

// Attributes of "ui:picture", read once by init
inline constexpr char AttrPicAlignmentH[] = "pic-alignment-h";
inline constexpr char AttrPicAlignmentV[] = "pic-alignment-v";
inline constexpr char AttrCrop[] = "crop";
inline constexpr char AttrIsTilingX[] = "is-tiling-x";
inline constexpr char AttrIsTilingY[] = "is-tiling-y";

} // namespace zek::names
