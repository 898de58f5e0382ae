#pragma once
#include "ViewNames.h"  // the alignment keywords the controls share

// Tags and attributes of the standard controls.
namespace zek::names {

// Class tags
inline constexpr char TagFrame[] = "ui:frame";
inline constexpr char TagShadow[] = "ui:shadow";
inline constexpr char TagPicture[] = "ui:picture";
inline constexpr char TagGradientBase[] = "ui:gradient-base";
inline constexpr char TagSpotlightBase[] = "ui:spotlight-base";
inline constexpr char TagStatusLineController[] = "ui:status-line-controller";
inline constexpr char TagPluginInfoList[] = "ui:plugin-infolist";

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

// Attributes of "ui:gradient-base", read once by init
inline constexpr char AttrIsRgbMode[] = "is-rgb-mode";
inline constexpr char AttrMultTop[] = "mult-top";
inline constexpr char AttrMultCenter[] = "mult-center";
inline constexpr char AttrMultBottom[] = "mult-bottom";
inline constexpr char AttrColorTop[] = "color-top";
inline constexpr char AttrColorCenter[] = "color-center";
inline constexpr char AttrColorBottom[] = "color-bottom";

// Attributes of "ui:spotlight-base" ("brightness", "color" and the offsets are shared names)
inline constexpr char AttrUseWindowSizeCenter[] = "use-window-size-center";
inline constexpr char AttrCenterX[] = "center-x";
inline constexpr char AttrCenterY[] = "center-y";
inline constexpr char AttrRadius[] = "radius";

// "ui:plugin-infolist": its child of entries, and what it publishes ("sel-next" and
// "sel-prev" are the curve editor's event names; "title" and "url" the windows')
inline constexpr char PluginInfoListEntries[] = ".plugins";
inline constexpr char AttrCurrentText[] = "current-text";
inline constexpr char AttrCurrentTitle[] = "current-title";
inline constexpr char AttrCurrentUrl[] = "current-url";

} // namespace zek::names
