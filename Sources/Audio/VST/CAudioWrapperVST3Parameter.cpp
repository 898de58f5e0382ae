/*
 * Converts parameter values and text between the host's form and the framework's. A host value
 * enters through setNormalized, which filters and stores it, then calls the virtual changed; for
 * an externalised parameter that hands it on to the framework object. Display text goes out
 * through toString128, and typed text comes back through fromString128. The program parameter
 * instead maps 0..1 onto program indices.
 */
#include "CAudioWrapperVST3Parameter.h"

#include <algorithm>
#include <cmath>

#include "CAudioExtParam.h"
#include "CAudioParamRegistry.h"
#include "CAudioWrapper.h"

namespace zek {

namespace vst3text {

void toString128(CString const& text, vst3::String128 out) {
    int n = 0;
    for (int i = 0; i < text.getLength(); ++i) {
        unsigned code = unsigned(text[i]);
        // Lone surrogates and codes beyond Unicode become the replacement character, so the output
        // stays valid UTF-16.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code >= 0x10000) {
            if (n + 2 > 127) break;
            // For example 0x1F600 leaves 0xF600, which gives the pair 0xD83D, 0xDE00.
            code -= 0x10000;
            out[n++] = vst3::char16(0xD800 + (code >> 10));
            out[n++] = vst3::char16(0xDC00 + (code & 0x3FF));
        } else {
            if (n + 1 > 127) break;
            out[n++] = vst3::char16(code);
        }
    }
    out[n] = 0;
}

void toUtf8Field(CString const& text, char* out, int outBytes) {
    if (outBytes <= 0) return;
    int n = 0;
    for (int i = 0; i < text.getLength(); ++i) {
        unsigned char bytes[4];
        int k = writeCharUTF8(text[i], bytes);
        if (k == 0) k = writeCharUTF8(0xFFFD, bytes);
        // One byte stays reserved for the terminator; a character that doesn't fit whole ends the
        // text.
        if (n + k > outBytes - 1) break;
        for (int b = 0; b < k; ++b)
            out[n++] = char(bytes[b]);
    }
    out[n] = 0;
}

CString fromString128(vst3::char16 const* text) {
    if (!text) return CString();
    // Each of at most 128 units yields at most one element, which leaves room for the terminator.
    wchar_t w[129];
    int len = 0;
    for (int i = 0; i < 128 && text[i]; ++i) {
        unsigned code = text[i];
        const bool pair =
            code >= 0xD800 && code <= 0xDBFF && i + 1 < 128 && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pair) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        w[len++] = wchar_t(code);
    }
    w[len] = 0;
    return CString(w);
}

} // namespace vst3text

bool CAudioWrapperVST3ParamBase::setNormalized(double value) {
    // NaN would pass through clamp01 unchanged, since both its comparisons are false.
    if (!std::isfinite(value)) return false;
    value = clamp01(value);
    // The exchange stores and fetches the old value in one step, so a repeated value isn't
    // announced again.
    if (normalized_.exchange(value, std::memory_order_relaxed) == value) return false;
    changed(value);
    return true;
}

void CAudioWrapperVST3Parameter::changed(double value) {
    if (ext_) ext_->setAutomationValueFromHost(value);
}

bool CAudioWrapperVST3Parameter::toString(double normalized, vst3::String128 text) {
    vst3text::toString128(ext_ ? ext_->getParameterReadoutVal(clamp01(normalized)) : CString(), text);
    return true;
}

bool CAudioWrapperVST3Parameter::fromString(vst3::char16 const* text, double& normalized) {
    if (!ext_ || !text) return false;
    normalized = clamp01(ext_->getAutomationValueFromString(vst3text::fromString128(text)));
    return true;
}

double CAudioWrapperVST3ProgramParameter::toPlain(double normalized) const {
    return programCount_ > 1 ? clamp01(normalized) * (programCount_ - 1) : 0.0;
}

// Inverse of toPlain: with 5 programs, index 3 becomes 0.75.
double CAudioWrapperVST3ProgramParameter::toNormalized(double plain) const {
    return programCount_ > 1 ? clamp01(plain / (programCount_ - 1)) : 0.0;
}

// Rounds to the nearest index: with 5 programs, 0.65 gives 2.6 and so program 3, where truncation
// would give 2.
int CAudioWrapperVST3ProgramParameter::programOf(double normalized) const {
    return int(std::lround(toPlain(normalized)));
}

bool CAudioWrapperVST3ProgramParameter::toString(double normalized, vst3::String128 text) {
    CString full = registry_ ? registry_->getProgramName(programOf(normalized)) : CString();
    CString id, name;
    CAudioParamRegistry::separateIdAndName(full, id, name);
    vst3text::toString128(name, text);
    return true;
}

} // namespace zek
