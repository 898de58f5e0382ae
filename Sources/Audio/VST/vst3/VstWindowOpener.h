#pragma once
// Our own extension of the editor view, beside IZekViewList and known to our tools only (no host
// asks for it): the editor's windows by template name, so that a host can open any of them and
// take its picture. Asked for with queryInterface on the IPlugView; UI thread, while attached.
#include "VstBase.h"

namespace zek::vst3 {

class IZekWindowOpener : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x5C1F0A93, 0x27E84B6D, 0xA3D06E15, 0x90B4C27F};

    // Writes the names of the templates that make windows of their own (not popups that hang on
    // a control), one a line in declaration order, into text, cut to size bytes with a
    // terminating zero; returns the bytes the whole list needs, terminator included.
    virtual int32 getWindowTemplates(char* text, int32 size) = 0;
    // Asks the editor to open the window of the template, as its button would; it opens within
    // the next turns of the run loop. kResultOk when asked or already open, kInvalidArgument for
    // a name that is no window template, kResultFalse while the view is not attached.
    virtual tresult openWindow(FIDString templateName) = 0;
    // Closes the template's window when it is open.
    virtual tresult closeWindow(FIDString templateName) = 0;
    // The X window of the template's open window; 0 while none is open (or the window system is
    // not X11).
    virtual uint64 getWindowId(FIDString templateName) = 0;
    // Stores the interface scale (1.0 = 100 %) that editors open at from their next opening on,
    // as the settings window's scale selector does. kInvalidArgument for a scale that is not
    // finite and > 0 (nothing is stored), kResultFalse while the view is not attached.
    virtual tresult setInterfaceScale(double scale) = 0;
    // The stored interface scale; 0 while the view is not attached.
    virtual double getInterfaceScale() = 0;
};

} // namespace zek::vst3
