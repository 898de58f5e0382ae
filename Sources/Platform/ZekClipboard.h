#pragma once

namespace zek::platform {

// Kind of a clipboard flavour as far as text is concerned.
enum class ClipboardFlavour { Other = 0, UTF16Text, UTF8Text, PlainText };

// Receives the bytes of one flavour; they are valid only during the call.
using ClipboardSink = void (*)(void* context, unsigned char const* data, unsigned long size);

// A clipboard as the framework sees it: numbered items (from 1), each with
// ordered flavours. The process has one; a window system may connect its own
// (connectClipboard), otherwise an in-process store serves, which keeps one item
// and is shared by every caller in the process. Implementations guard their own
// state.
class Clipboard {
public:
    // Empties the clipboard; false when it cannot be cleared.
    virtual bool clear() = 0;
    // Brings the local view up to date with the system's clipboard.
    virtual void synchronize() = 0;
    // Number of items; -1 when it cannot be read.
    virtual int getItemCount() = 0;
    virtual int getFlavourCount(int item) = 0;
    virtual ClipboardFlavour getFlavourKind(int item, int flavour) = 0;
    // Hands the flavour's bytes to sink; false when they cannot be copied.
    virtual bool copyFlavour(int item, int flavour, ClipboardSink sink, void* context) = 0;
    // Adds a flavour to an item (item count + 1 starts a new one).
    virtual bool putFlavour(int item, ClipboardFlavour kind, void const* data, unsigned long size) = 0;

protected:
    ~Clipboard() = default;
};

// The process's clipboard: a front that forwards every call to the connected
// clipboard or, when none is connected, to the in-process store. Never null.
Clipboard* openClipboard() noexcept;
// Connects a window system's clipboard (not owned; it must outlive its
// connection); null returns to the in-process store.
void connectClipboard(Clipboard* clipboard) noexcept;

} // namespace zek::platform
