#pragma once
// Shared by the CString sources only.

namespace zek::detail {

// The code of one stored or zero-terminated character: bytes are unsigned.
inline int codeOf(unsigned char c) { return c; }
inline int codeOf(char c) { return (unsigned char)c; }
inline int codeOf(wchar_t c) { return (int)c; }

} // namespace zek::detail
