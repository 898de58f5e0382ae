#pragma once
#include "CString.h"

namespace zek {
// Exists in test builds only: runs path, with zenity's arguments, in place of the
// desktop's file dialog program; empty restores the real search.
void setTestDialogProgram(CString const& path);
} // namespace zek
