#pragma once

// The rich-text mark-up of text views: tags in square brackets inside paragraph
// texts, as list providers, resources and users write them.
namespace zek::names {

inline constexpr char MarkupBold[] = "B";
inline constexpr char MarkupBoldEnd[] = "/B";
inline constexpr char MarkupItalic[] = "I";
inline constexpr char MarkupItalicEnd[] = "/I";
inline constexpr char MarkupColor1[] = "C1";
inline constexpr char MarkupColor1End[] = "/C1";
inline constexpr char MarkupColor2[] = "C2";
inline constexpr char MarkupColor2End[] = "/C2";
inline constexpr char MarkupSuperscript[] = "SUP";
inline constexpr char MarkupSuperscriptEnd[] = "/SUP";
// A line break inside a paragraph; also how clipboard text carries one.
inline constexpr char MarkupLineBreak[] = "BR";
inline constexpr char MarkupLineBreakTag[] = "[BR]";
// A picture: "[IMG=" image set "#" image [":" state] "]".
inline constexpr char MarkupImage[] = "IMG=";
// The picture that draws a separator rule.
inline constexpr char RuleImageSet[] = "is.button";
inline constexpr char RuleImage[] = "HR";
// A list item drawn as a rule, and the prefix of an item that cannot be chosen.
inline constexpr char MarkupSeparatorLine[] = "[IMG=is.button#HR:Action]";
inline constexpr char MarkupDisabledPrefix[] = "[N/A]";

} // namespace zek::names
