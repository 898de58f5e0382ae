#pragma once

// Tags and attribute names of the graphic resource objects.
namespace zek::names {

// Class tags
inline constexpr char TagBrushSet[] = "brushset";
inline constexpr char TagColorSwatch[] = "ui:color-swatch";

// Attribute names
// The resource file of a resource object: an embedded resource or a file.
inline constexpr char AttrFile[] = "file";
// Entries of a colour swatch: children with "is-color" true map "index" to "color".
inline constexpr char AttrIsColor[] = "is-color";
inline constexpr char AttrIndex[] = "index";
inline constexpr char AttrColor[] = "color";

} // namespace zek::names
