#include "CAudioWrapperVST3Parameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CAudioExtParam.h"
#include "CAudioParamRegistry.h"
#include "CAudioWrapper.h"
#include "CSyncObject.h"

namespace zek {

namespace vst3text {

void toString128(CString const& text, vst3::String128 out) {
    int n = 0;
    for (int i = 0; i < text.getLength(); ++i) {
        unsigned code = unsigned(text[i]);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code >= 0x10000) {
            if (n + 2 > 127) break;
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
        if (n + k > outBytes - 1) break;
        for (int b = 0; b < k; ++b)
            out[n++] = char(bytes[b]);
    }
    out[n] = 0;
}

CString fromString128(vst3::char16 const* text) {
    if (!text) return CString();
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
    if (!std::isfinite(value)) return false;
    value = clamp01(value);
    if (normalized_.exchange(value, std::memory_order_relaxed) == value) return false;
    changed(value);
    return true;
}

void CAudioWrapperVST3Parameter::changed(double value) {
    if (ext_) ext_->setAutomationValueFromHost(value);
}

bool CHostCopies::expired(CEntry const& e, std::uint64_t block) {
    if (e.heardFor == 0) return false;
    const std::uint32_t since = (std::uint32_t(block) + 1 - e.heardFor) & 0x7FFFFFFF;
    return since != 0 && since != 0x7FFFFFFF;
}

bool CHostCopies::sameValue(CEntry const& e, double value) {
    // Hosts may keep what they hear in single precision.
    return e.value == value || (e.heardFor != 0 && float(e.value) == float(value));
}

CHostCopies::Copy CHostCopies::take(Way way, double value, unsigned choice, std::uint64_t block,
                                    bool lastOfBlock) {
    if (!std::isfinite(value)) return Copy::First;
    const double v = std::clamp(value, 0.0, 1.0);
    const std::uint32_t mark = choice;
    CRing& own = ways_[int(way)];
    CRing& other = ways_[1 - int(way)];
    CSyncKeeperSpin keep(&lock_);
    other.trim(block);
    // The last point of a block is the host's latest value: of several copies of it, the newest.
    const bool newest = way == Way::Process && lastOfBlock;
    // An edit's copy first; failing one, a value the host heard.
    std::uint64_t twin = other.next, heard = other.next;
    for (std::uint64_t i = other.first; i < other.next; ++i) {
        CEntry const& e = other.at(i);
        if (std::isnan(e.value) || (e.heardFor != 0 && e.heardFor != heardFor(block)) || !sameValue(e, v))
            continue;
        std::uint64_t& found = e.heardFor == 0 ? twin : heard;
        if (found == other.next || newest) found = i;
    }
    if (twin == other.next) twin = heard;
    Copy copy = Copy::First;
    std::uint32_t pairedMark = mark;
    if (twin != other.next) {
        CEntry const t = other.at(twin);
        copy = t.mark == mark ? Copy::Repeat : Copy::Kept;
        pairedMark = t.mark;
        other.settle(twin);
        // The host's copy of a value it heard, or its edit of that value with no choice between:
        // as an edit, its copy to the controller comes later.
        if (t.heardFor != 0 && copy == Copy::Repeat) own.append({v, mark, 0}, block);
        if (t.heardFor != 0 && copy == Copy::Kept) copy = Copy::KeptOverHeard;
        // The copy of a heard value says nothing of the edits around it.
        if (t.heardFor == 0) {
            other.dropped = false;
            if (way == Way::Controller)
                for (std::uint64_t i = other.first; i < twin; ++i)
                    other.settle(i);
            else
                pairedInBlock_ = std::max(pairedInBlock_, twin + 1);
        }
    } else if (other.dropped && other.droppedMark != mark && v >= other.droppedLow &&
               v <= other.droppedHigh) {
        copy = Copy::Kept;
        pairedMark = other.droppedMark;
    } else if (own.append({v, mark, 0}, block) && way == Way::Controller) {
        pairedInBlock_ = 0; // its index moved
    }
    // A copy to the controller taken for a late twin may be a new edit whose process copy comes in
    // the next block: that copy changes nothing either.
    if (way == Way::Controller && copy == Copy::Kept &&
        own.append({v, pairedMark, heardFor(block + 1)}, block))
        pairedInBlock_ = 0;
    if (newest && pairedInBlock_ != 0) {
        for (std::uint64_t i = other.first; i < pairedInBlock_ && i < other.next; ++i)
            if (other.at(i).heardFor == 0) other.settle(i);
        pairedInBlock_ = 0;
    }
    other.trim(block);
    return copy;
}

void CHostCopies::hear(double value, unsigned choice, std::uint64_t blocksBegun) {
    if (!std::isfinite(value)) return;
    const double v = std::clamp(value, 0.0, 1.0);
    CRing& ring = ways_[int(Way::Controller)];
    CSyncKeeperSpin keep(&lock_);
    ring.trim(blocksBegun);
    // A value heard again before its block is heard once.
    for (std::uint64_t i = ring.next; i-- > ring.first;) {
        CEntry const& e = ring.at(i);
        if (std::isnan(e.value) || e.heardFor != heardFor(blocksBegun + 1)) continue;
        if (sameValue(e, v)) return;
        break;
    }
    if (ring.append({v, std::uint32_t(choice), heardFor(blocksBegun + 1)}, blocksBegun)) pairedInBlock_ = 0;
}

int CHostCopies::waiting(Way way) const {
    CSyncKeeperSpin keep(&lock_);
    CRing const& ring = ways_[int(way)];
    return int(ring.next - ring.first) - ring.settled;
}

void CHostCopies::CRing::settle(std::uint64_t index) {
    CEntry& e = at(index);
    if (std::isnan(e.value)) return;
    e.value = std::numeric_limits<double>::quiet_NaN();
    ++settled;
}

void CHostCopies::CRing::trim(std::uint64_t block) {
    while (first < next && (std::isnan(at(first).value) || expired(at(first), block))) {
        if (std::isnan(at(first).value)) --settled;
        ++first;
    }
}

bool CHostCopies::CRing::append(CEntry const& e, std::uint64_t block) {
    trim(block);
    // Full: the settled and expired entries go, the others keep their order (only heard values
    // expire, which wait to the controller); with none, the oldest goes, and the range and mark of
    // dropped copies stay.
    const bool compact = next - first == std::uint64_t(Capacity) && (settled > 0 || mayExpire);
    if (compact) {
        std::uint64_t kept = first;
        for (std::uint64_t i = first; i < next; ++i)
            if (!std::isnan(at(i).value) && !expired(at(i), block)) at(kept++) = at(i);
        settled = 0;
        next = kept;
    }
    if (next - first == std::uint64_t(Capacity)) {
        CEntry const& old = at(first++);
        if (old.heardFor == 0) {
            droppedLow = dropped ? std::min(droppedLow, old.value) : old.value;
            droppedHigh = dropped ? std::max(droppedHigh, old.value) : old.value;
            droppedMark = old.mark;
            dropped = true;
        }
    }
    at(next++) = e;
    return compact;
}

bool CAudioWrapperVST3Parameter::toString(double normalized, vst3::String128 text) {
    vst3text::toString128(ext_ ? ext_->getParameterReadoutVal(clamp01(normalized)) : CString(), text);
    return true;
}

bool CAudioWrapperVST3Parameter::fromString(vst3::char16 const* text, double& normalized) {
    if (!ext_ || !text) return false;
    double value = normalized;
    if (!ext_->parseAutomationValue(vst3text::fromString128(text), value)) return false;
    normalized = clamp01(value);
    return true;
}

double CAudioWrapperVST3ProgramParameter::toPlain(double normalized) const {
    return programCount_ > 1 ? clamp01(normalized) * (programCount_ - 1) : 0.0;
}

double CAudioWrapperVST3ProgramParameter::toNormalized(double plain) const {
    return programCount_ > 1 ? clamp01(plain / (programCount_ - 1)) : 0.0;
}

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
