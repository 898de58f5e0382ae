#pragma once

namespace zek {

// What the input layer asks of a text view. The text view class implements it;
// the window renderer and the window registry test for it with dynamic_cast:
// - a right click on a text view does not move the key focus;
// - only text views receive "auto-click" (the renderer runs the event by name);
// - while an editing text view holds the key focus, its native window takes the
//   system's keyboard focus from the host.
// The text view itself passes the focus on with "change-key-focus" and postpones
// its auto-click with "reset-auto-click" on its window. UI thread only.
class CTextViewSeam {
public:
    virtual ~CTextViewSeam() = default;
    // Whether the view lets the user type into it now.
    virtual bool getIsTextEditable() const = 0;
};

} // namespace zek
