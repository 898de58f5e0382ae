#pragma once
// Our own extension of the editor view, known to our tools only (no host asks for it): the named
// views of the editor's windows with their rectangles in window pixels, so that tests can aim
// synthetic input at a control. Asked for with queryInterface on the IPlugView; UI thread.
#include "VstBase.h"

namespace zek::vst3 {

class IZekViewList : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x7A3E51C2, 0x4B1D4F08, 0x9E62D7A4, 0x35C0B918};

    // Writes one line "name x y width height" per named view (names relative to the editor's
    // root, integer pixels of the view's own window) into text, window by window: the main
    // window's views first, then each other open window's after a line "window <template>" (the
    // window's template, such as "ui:win-settings"), its root view first. Cut to size bytes with
    // a terminating zero; returns the bytes the whole list needs, terminator included (0 while
    // the view is not attached).
    virtual int32 getViewList(char* text, int32 size) = 0;
};

} // namespace zek::vst3
