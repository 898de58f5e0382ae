#pragma once
#include "CoreNames.h"  // "index"
#include "ViewNames.h"  // "color"

// Tags and attribute names of the graphic resource objects.
namespace zek::names {

// Class tags
inline constexpr char TagBrushSet[] = "brushset";
inline constexpr char TagColorSwatch[] = "ui:color-swatch";
inline constexpr char TagFont[] = "font";
inline constexpr char TagImageSet[] = "imageset";

// Attribute names
// The resource file of a resource object: an embedded resource or a file.
inline constexpr char AttrFile[] = "file";
// Entries of a colour swatch: children with "is-color" true map "index" to "color".
inline constexpr char AttrIsColor[] = "is-color";
// A child of a "font" object that loads one style: "is-font-style" true, its name the
// style, "file" its font.
inline constexpr char AttrIsFontStyle[] = "is-font-style";

// Font styles, by slot of the font object.
inline constexpr char StyleBold[] = "bold";
inline constexpr char StyleBoldItalic[] = "bold-italic";
inline constexpr char StyleItalic[] = "italic";
inline constexpr char StyleRegular[] = "regular";
inline constexpr char StyleSuperscript[] = "superscript";

} // namespace zek::names
