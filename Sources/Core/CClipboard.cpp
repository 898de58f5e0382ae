/*
 * Moves plain text between a CString and the platform clipboard. Reading and writing both open the
 * shared handle on first use and return quietly while it is null. Reading walks the items and
 * their flavours and passes a callback that decodes the bytes straight into the caller's string,
 * while writing stores a single UTF-8 flavour.
 */
#include "CClipboard.h"

#include "ZekClipboard.h"

namespace zek {

platform::Clipboard* CClipboard::theClipboard = nullptr;

namespace {

using platform::ClipboardFlavour;

struct CTextSink {
    CString* text;
    ClipboardFlavour kind;
};

void decodeFlavour(void* context, unsigned char const* data, unsigned long size) {
    auto const* sink = static_cast<CTextSink const*>(context);
    CString& text = *sink->text;
    switch (sink->kind) {
    case ClipboardFlavour::UTF16Text: {
        // One character per unit, in the machine's byte order; pairs are not combined.
        for (unsigned long i = 0; i + 1 < size; i += 2) {
            // Copied bytewise because data need not be aligned for a 16-bit read. An odd last byte
            // is ignored: size 5 gives two units.
            unsigned short unit;
            __builtin_memcpy(&unit, data + i, 2);
            text += int(unit);
        }
        break;
    }
    case ClipboardFlavour::UTF8Text: {
        // Bounded by the data's size; stops at a zero character.
        unsigned char const* p = data;
        int left = size > 0x7fffffffUL ? 0x7fffffff : int(size);
        while (int code = readCharUTF8(p, left, true))
            text += code;
        break;
    }
    case ClipboardFlavour::PlainText:
        text.assign(reinterpret_cast<char const*>(data), size > 0x7fffffffUL ? 0x7fffffff : int(size));
        break;
    case ClipboardFlavour::Other:
        break;
    }
}

} // namespace

void CClipboard::init() {
    if (!theClipboard) theClipboard = platform::openClipboard();
}

void CClipboard::getText(CString& text) {
    text.clear();
    init();
    if (!theClipboard) return;
    theClipboard->synchronize();
    const int items = theClipboard->getItemCount();
    // Items are numbered from 1, flavours from 0.
    for (int item = 1; item <= items; ++item) {
        const int flavours = theClipboard->getFlavourCount(item);
        for (int flavour = 0; flavour < flavours; ++flavour) {
            const ClipboardFlavour kind = theClipboard->getFlavourKind(item, flavour);
            if (kind == ClipboardFlavour::Other) continue;
            CTextSink sink{&text, kind};
            if (theClipboard->copyFlavour(item, flavour, decodeFlavour, &sink)) return;
            // A failed copy may have left part of its text, and the decoders for UTF-16 and UTF-8
            // append, so the next flavour must start from empty.
            text.clear();
        }
    }
}

void CClipboard::setText(CString const& text) {
    init();
    if (!theClipboard || !theClipboard->clear()) return;
    theClipboard->synchronize();
    const CString::ByteBuffer utf8 = text.convertToUTF8();
    // The buffer ends in one zero byte, which is not part of the text.
    unsigned long size = 0;
    while (size + 1 < (unsigned long)utf8.capacity && utf8.data[size])
        ++size;
    theClipboard->putFlavour(1, ClipboardFlavour::UTF8Text, utf8.data, size);
}

} // namespace zek
