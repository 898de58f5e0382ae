#pragma once
// Host-side compiler of the declarative XML resources into the binary document
// the object loader reads (string pool, then node records). Build-time tool code:
// plain standard library, not the framework allocator. Not thread-safe per call
// object; separate calls are independent.
//
// Source form:
//   <resources a="1">                       root element; its attributes go to the loaded object
//     <core:timer name="t" fps="30"/>        child: tag = element name, name = "name" attribute
//     <template name="plugin" base="core:object" x="1"> ... </template>
//                                            template definition: base tag from "base", body =
//                                            the other attributes and the children
//     <ui:text name="t">Hello</ui:text>      text becomes a "content" child, attribute "value"
//   </resources>
// Text runs are trimmed of blanks and line breaks at both ends; empty runs vanish.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zekrc {

// Compiles XML text to the binary document. On failure returns false and sets
// error to a one-line message (with the XML line number where one applies).
bool compileResource(std::string_view xml, std::vector<std::uint8_t>& out, std::string& error);

} // namespace zekrc
