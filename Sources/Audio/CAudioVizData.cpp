/*
 * Turns visualisation records into bytes and back. storeItem writes a kind and a body length in
 * front of the body that the virtual store produces; createAndLoad reads that header, creates the
 * matching class and lets its load read the body. Each derived store and load handles the base
 * fields first, so the two must keep the same order and sizes. The first failing stream call ends
 * a method, which can leave a record partly filled.
 */
#include "CAudioVizData.h"

#include <bit>
#include <climits>

#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"

namespace zek {

// Fields travel as their in-memory bytes.
static_assert(std::endian::native == std::endian::little, "record fields are stored little-endian");

// Returns from the enclosing function on a nonzero code, so it fits only functions returning long.
// The do/while makes it a single statement that can follow an unbraced if.
#define VIZ_PASS(expr)                                                                                       \
    do {                                                                                                     \
        if (long err_ = (expr)) return ZEK_PASS_ERROR(err_, "Audio/CAudioVizData", CString::EmptyString);    \
    } while (0)

long CAudioVizData::store(COutputStream& out) const {
    VIZ_PASS(out.write(&channel, 4));
    VIZ_PASS(out.write(&group, 4));
    VIZ_PASS(out.write(&band, 4));
    VIZ_PASS(out.write(&time, 8));
    VIZ_PASS(out.write(&slot, 4));
    return 0;
}

long CAudioVizData::load(CInputStream& in) {
    VIZ_PASS(in.read(&channel, 4));
    VIZ_PASS(in.read(&group, 4));
    VIZ_PASS(in.read(&band, 4));
    VIZ_PASS(in.read(&time, 8));
    VIZ_PASS(in.read(&slot, 4));
    return 0;
}

long CAudioVizDataMeter::store(COutputStream& out) const {
    VIZ_PASS(CAudioVizData::store(out));
    VIZ_PASS(out.write(&value, 8));
    VIZ_PASS(out.write(&peak, 8));
    return 0;
}

long CAudioVizDataMeter::load(CInputStream& in) {
    VIZ_PASS(CAudioVizData::load(in));
    VIZ_PASS(in.read(&value, 8));
    VIZ_PASS(in.read(&peak, 8));
    return 0;
}

long CAudioVizDataInfo::store(COutputStream& out) const {
    VIZ_PASS(CAudioVizData::store(out));
    VIZ_PASS(out.writeString(text));
    VIZ_PASS(out.write(&code, 4));
    return 0;
}

long CAudioVizDataInfo::load(CInputStream& in) {
    VIZ_PASS(CAudioVizData::load(in));
    VIZ_PASS(in.readString(text));
    VIZ_PASS(in.read(&code, 4));
    return 0;
}

// The old levels are dropped, not carried over, and a negative n counts as 0. Pointers into the
// old levels must not be used afterwards.
void CAudioVizDataSpectrum::setLevelCount(int n) {
    levels.freeData();
    levels.data = nullptr;
    levels.capacity = 0;
    levels.allocinit(n > 0 ? n : 0);
}

long CAudioVizDataSpectrum::store(COutputStream& out) const {
    VIZ_PASS(CAudioVizData::store(out));
    // The capacity is the level count itself, so the buffer must not be given spare room. With 3
    // levels the body is 24 base bytes, 4 for the count, 24 of levels and 24 of trailing fields,
    // 76 in all.
    const int n = levels.capacity;
    VIZ_PASS(out.write(&n, 4));
    if (n > 0) VIZ_PASS(out.write(levels.data, 8 * n));
    VIZ_PASS(out.write(&sampleRate, 8));
    VIZ_PASS(out.write(&fftSize, 4));
    VIZ_PASS(out.write(&mode, 4));
    VIZ_PASS(out.write(&duration, 8));
    return 0;
}

long CAudioVizDataSpectrum::load(CInputStream& in) {
    VIZ_PASS(CAudioVizData::load(in));
    int n = 0;
    VIZ_PASS(in.read(&n, 4));
    // The count comes from outside: refuse a negative one or one the stream cannot hold.
    VIZ_PASS(in.checkReadSize(n, MaxLevelCount, 8));
    setLevelCount(n);
    if (n > 0) {
        // The check above caps n at MaxLevelCount, so 8 * n stays within one block and fits an
        // int.
        if (long err = in.read(levels.data, 8 * n)) {
            // After a partial read some levels would be undefined, so the record goes back to
            // none.
            setLevelCount(0);
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizData", CString::EmptyString);
        }
    }
    VIZ_PASS(in.read(&sampleRate, 8));
    VIZ_PASS(in.read(&fftSize, 4));
    VIZ_PASS(in.read(&mode, 4));
    VIZ_PASS(in.read(&duration, 8));
    return 0;
}

long CAudioVizDataRGB::store(COutputStream& out) const {
    VIZ_PASS(CAudioVizData::store(out));
    VIZ_PASS(out.write(&red, 8));
    VIZ_PASS(out.write(&green, 8));
    VIZ_PASS(out.write(&blue, 8));
    return 0;
}

long CAudioVizDataRGB::load(CInputStream& in) {
    VIZ_PASS(CAudioVizData::load(in));
    VIZ_PASS(in.read(&red, 8));
    VIZ_PASS(in.read(&green, 8));
    VIZ_PASS(in.read(&blue, 8));
    return 0;
}

CAudioVizData* CAudioVizData::copy(CAudioVizData const* source) {
    CAudioVizData* result = nullptr;
    switch (source->kind) {
    case KindMeter: {
        auto const* s = static_cast<CAudioVizDataMeter const*>(source);
        auto* d = new CAudioVizDataMeter;
        d->value = s->value;
        d->peak = s->peak;
        result = d;
        break;
    }
    case KindInfo: {
        auto const* s = static_cast<CAudioVizDataInfo const*>(source);
        auto* d = new CAudioVizDataInfo;
        d->text = s->text; // keeps the source's character width
        d->code = s->code;
        result = d;
        break;
    }
    case KindSpectrum: {
        auto const* s = static_cast<CAudioVizDataSpectrum const*>(source);
        auto* d = new CAudioVizDataSpectrum;
        d->levels.copy(s->levels);
        d->sampleRate = s->sampleRate;
        d->fftSize = s->fftSize;
        d->mode = s->mode;
        d->duration = s->duration;
        result = d;
        break;
    }
    case KindRGB: {
        auto const* s = static_cast<CAudioVizDataRGB const*>(source);
        auto* d = new CAudioVizDataRGB;
        d->red = s->red;
        d->green = s->green;
        d->blue = s->blue;
        result = d;
        break;
    }
    default:
        result = new CAudioVizData;
        break;
    }
    result->channel = source->channel;
    result->group = source->group;
    result->band = source->band;
    return result;
}

long CAudioVizData::createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& holder) {
    unsigned kind = 0, length = 0;
    VIZ_PASS(in.read(&kind, 4));
    VIZ_PASS(in.read(&length, 4));

    // Owns the record while it loads; the caller's holder changes only once load has succeeded.
    CPtrKeeper<CAudioVizData*> record;
    switch (kind) {
    case KindMeter:
        record = new CAudioVizDataMeter;
        break;
    case KindInfo:
        record = new CAudioVizDataInfo;
        break;
    case KindSpectrum:
        record = new CAudioVizDataSpectrum;
        break;
    case KindRGB:
        record = new CAudioVizDataRGB;
        break;
    default:
        // Not a kind a display takes: pass over its body.
        VIZ_PASS(in.checkReadSize(length, INT_MAX));
        VIZ_PASS(in.skip((int)length));
        // An empty holder with a return of 0 tells the caller that the item was passed over and
        // the stream can be read on.
        holder.reset();
        return 0;
    }
    VIZ_PASS(record->load(in));
    holder = record.take();
    return 0;
}

// The length precedes the body but is known only once the body exists, hence the detour through
// scratch. A meter body is 24 + 16 = 40 bytes, so its item takes 48. If the body fails to
// serialise, nothing has reached out yet.
long CAudioVizData::storeItem(COutputStream& out, CAudioVizData const& record, CWriteSeqBuffer& scratch) {
    scratch.clear();
    VIZ_PASS(record.store(scratch));
    const unsigned kind = record.kind;
    const unsigned length = (unsigned)scratch.getWriteSize();
    VIZ_PASS(out.write(&kind, 4));
    VIZ_PASS(out.write(&length, 4));
    VIZ_PASS(scratch.exportToStream(out));
    scratch.clear();
    return 0;
}

} // namespace zek
