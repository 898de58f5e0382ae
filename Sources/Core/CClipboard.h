#pragma once
#include "CString.h"

namespace zek::platform {
class Clipboard;
}

namespace zek {

// Plain text on the process's clipboard (the platform clipboard: an in-process
// store unless a window system has connected its own). Text outside the program
// is UTF-8. All static; used from the main thread.
class CClipboard {
public:
    // The clipboard handle, null until init.
    static platform::Clipboard* theClipboard;

    // Opens the clipboard once.
    static void init();
    // Empties text, then fills it from the first text flavour that can be read:
    // UTF-16, UTF-8 or plain 8-bit text, in the order the clipboard offers them.
    // No line-end conversion. Stays empty when the clipboard holds no text.
    static void getText(CString& text);
    // Replaces the clipboard's contents by the text as one UTF-8 flavour; leaves
    // the clipboard unchanged when it cannot be cleared.
    static void setText(CString const& text);
};

} // namespace zek
