/*
 * Recomputes destination parameters whenever a source parameter changes. A definition holds the
 * parameter names; init turns names into parameters of a collector, and attach registers the
 * filter with its sources. From then on filterChange locks all sources and destinations, guards
 * against cycles and calls onChange, which by default asks getDstValues for each element and
 * writes the results with setElements. Locks are taken sources first, each list in ascending
 * order, and released in reverse; new code should keep that order.
 */
#include "CAudioParamFilter.h"

#include <iterator>

#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "Filters/CAudioParamFilterBypass.h"
#include "Filters/CAudioParamFilterMB.h"

namespace zek {

namespace {

constexpr int Defining = CAudioParamChangeData::DefiningGroup;

} // namespace

// --- Definition ---

long CAudioParamFilterDef::init() {
    if (long err = CObject::init())
        return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioParamFilter", getFullName());
    getStringAttribute(CString("src")).split(srcNames, ',', true, true);
    if (srcNames.isEmpty())
        return ZEK_ERROR(0, "Audio/Filters/CAudioParamFilter", getFullName(),
                         "@zekstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    getStringAttribute(CString("dst")).split(dstNames, ',', true, true);
    if (dstNames.isEmpty())
        return ZEK_ERROR(0, "Audio/Filters/CAudioParamFilter", getFullName(),
                         "@zekstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return 0;
}

// --- Acquirer ---

bool CAudioParamFilter::CAudioParamAcquirer::acquire(CAudioParam* p, CAudioParamSync& s) {
    // The lock comes first, since info and storage may only be read while it is held. On a false
    // result it is still held, so the caller has to release this acquirer too.
    sync.assign(p, &s);
    param = p;
    info = p->getInfo();
    storage = &p->getStorage();
    return storage->isDefined();
}

CAudioParamStorageInfo const& CAudioParamFilter::CAudioParamAcquirer::layout() const {
    // The layout in the parameter's info has precedence; the storage's own layout serves
    // parameters without info.
    return info ? info->layout : storage->getInfo();
}

// --- Filter ---

CAudioParamFilter::~CAudioParamFilter() {
    // A filter that was not attached is unknown to its sources, so there is nothing to undo.
    if (!attached_) return;
    CAudioParamSync syncs[MaxParams];
    for (int i = 0; i < src_.getCount(); ++i)
        syncs[i].assign(src_[i], nullptr);
    // Detaches only once all sources are locked, so that no change arrives by one source while the
    // filter is already gone from another.
    for (int i = 0; i < src_.getCount(); ++i)
        src_[i]->detachParamFilter(this);
    for (int i = src_.getCount() - 1; i >= 0; --i)
        syncs[i].release();
}

long CAudioParamFilter::init(CAudioParamFilterDef const* def, CAudioParamCollector* collector,
                             CStructArray<CString> const& srcNames, CStructArray<CString> const& dstNames) {
    def_ = def;
    collector_ = collector;
    const int ns = srcNames.getCount(), nd = dstNames.getCount();
    if (ns < getReqSrcParamCount())
        return ZEK_ERROR(0, "Audio/Filters/CAudioParamFilter", CString::EmptyString,
                         "@zekstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 "
                         "defined in the param filter (required %2).",
                         CString::itos(ns, 0, 10), CString::itos(getReqSrcParamCount(), 0, 10));
    // MaxParams is the size of the fixed arrays in attach, filterChange and the destructor; a
    // longer list would run past their end.
    if (ns > MaxParams)
        return ZEK_ERROR(
            0, "Audio/Filters/CAudioParamFilter", CString::EmptyString,
            "@zekstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined "
            "in the param filter.",
            CString::itos(ns, 0, 10));
    if (nd < getReqDstParamCount())
        return ZEK_ERROR(
            0, "Audio/Filters/CAudioParamFilter", CString::EmptyString,
            "@zekstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 "
            "defined in the param filter (required %2).",
            CString::itos(nd, 0, 10), CString::itos(getReqDstParamCount(), 0, 10));
    if (nd > MaxParams)
        return ZEK_ERROR(0, "Audio/Filters/CAudioParamFilter", CString::EmptyString,
                         "@zekstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
                         "defined in the param filter.",
                         CString::itos(nd, 0, 10));
    // A repeated init replaces the lists instead of extending them. The entries are plain pointers
    // into the collector, whose sources must still exist when an attached filter is destroyed.
    src_.clear();
    dst_.clear();
    for (CString const& name : srcNames)
        src_.add(&collector->getParamRemapped(name));
    for (CString const& name : dstNames)
        dst_.add(&collector->getParamRemapped(name));
    return 0;
}

// Holds all sources and destinations before the first registration, so that other threads can't
// write to them while only part of the sources know the filter.
void CAudioParamFilter::attach() {
    CAudioParamSync srcSyncs[MaxParams];
    CAudioParamSync dstSyncs[MaxParams];
    for (int i = 0; i < src_.getCount(); ++i)
        srcSyncs[i].assign(src_[i], nullptr);
    for (int i = 0; i < dst_.getCount(); ++i)
        dstSyncs[i].assign(dst_[i], nullptr);
    for (int i = 0; i < src_.getCount(); ++i)
        src_[i]->attachParamFilter(this, srcSyncs[i]);
    // Set while the locks are still held; from here on the destructor has to detach.
    attached_ = true;
    for (int i = dst_.getCount() - 1; i >= 0; --i)
        dstSyncs[i].release();
    for (int i = src_.getCount() - 1; i >= 0; --i)
        srcSyncs[i].release();
}

void CAudioParamFilter::filterChange(CAudioParamSync& sync, CAudioParamChangeData const& change,
                                     CAudioParamDist const& dist) {
    CAudioParamAcquirer src[MaxParams];
    CAudioParamAcquirer dst[MaxParams];
    const int ns = src_.getCount(), nd = dst_.getCount();
    // Takes counts so that a partial acquisition can be undone: if the third source turns out
    // undefined, releaseAll(0, 3) frees three sources and no destination.
    auto releaseAll = [&](int dstTaken, int srcTaken) {
        for (int i = dstTaken - 1; i >= 0; --i)
            dst[i].release();
        for (int i = srcTaken - 1; i >= 0; --i)
            src[i].release();
    };
    // The index that failed is included in the count, because acquire leaves its lock held. An
    // undefined source or destination ends the run without a write.
    for (int i = 0; i < ns; ++i)
        if (!src[i].acquire(src_[i], sync)) return releaseAll(0, i + 1);
    for (int i = 0; i < nd; ++i)
        if (!dst[i].acquire(dst_[i], sync)) return releaseAll(i + 1, ns);
    // All sources are held: only this thread can be inside the run, so a run that
    // finds it set came back through its own destinations.
    if (running_) {
        CString text;
        isError(ZEK_ERROR(0, "Audio/Filters/CAudioParamFilter", src_[0]->getName(),
                          "@zekstr_CAudioParamFilter_filterChange_Cycle Parameter filters form a cycle; the "
                          "write was stopped."),
                text, true);
        CConsole::writeToLog(text.convertToASCII().getCStr());
        return releaseAll(nd, ns);
    }
    // Set around the whole run, because the writes in onChange can lead back into this method on
    // the same thread through other filters.
    running_ = true;
    // Only events and immediate are carried over to the writes; the first member is deliberately
    // passed as null.
    onChange(src, dst, change, CAudioParamDist{nullptr, dist.events, dist.immediate});
    running_ = false;
    releaseAll(nd, ns);
}

// Replaces a whole group of one destination: it writes from element 0 and truncates, so older
// elements past count don't survive. With count 0 the group is emptied and values may be null.
void CAudioParamFilter::writeDst(CAudioParamAcquirer& dst, int group, int count, double const* values,
                                 void* source, CAudioParamDist const& dist) {
    CAudioParamChangeData c;
    c.group = group;
    c.first = 0;
    c.count = count;
    c.truncate = true;
    c.source = source;
    c.layout = dst.layout();
    c.values = count > 0 ? values : nullptr;
    dst.param->setElements(c, &dst.sync, dist);
}

// Producing no values makes the default onChange rewrite each destination with what it already
// holds. A filter overrides this method for a calculation per element, or onChange for anything
// else.
int CAudioParamFilter::getDstValues(CAudioParamAcquirer*, int, int, double*) {
    return 0;
}

void CAudioParamFilter::onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                                 CAudioParamChangeData const& change, CAudioParamDist const& dist) {
    // A change to the defining group is calculated from group 0, while the writes below keep the
    // original group number.
    const int group = change.group == Defining ? 0 : change.group;
    const int first = change.first;
    int count = change.count;
    // A truncating change can shorten one source while another reaches further, so the range is
    // widened to the longest: first 2, count 3 and a longest source of 10 elements give count 8,
    // covering elements 2 to 9.
    if (change.truncate) {
        int longest = 0;
        for (int i = 0; i < src_.getCount(); ++i) {
            const int n = src[i].storage->isDefined() ? src[i].storage->getElementCount(group) : 0;
            if (n > longest) longest = n;
        }
        if (longest > first + count) count = longest - first;
    }
    if (count < 0 || count > CAudioParamStorage::MaxElementCount) return;
    const int nd = dst_.getCount();
    CBuffer<double, 64> table;
    // At least one entry is allocated, so an empty change still has a valid table.
    table.allocinit(count * nd > 0 ? count * nd : 1);
    double scratch[MaxParams];
    for (int k = 0; k < count; ++k) {
        const int e = first + k;
        // All results are collected before the first write. Otherwise writing one destination
        // could alter values that later elements are calculated from.
        const int n = getDstValues(src, group, e, scratch);
        // Each destination has its own run of count values, as setElements takes one pointer: with
        // count 4, element 2 of destination 1 lies at 6. Destinations beyond the n calculated
        // values keep their current value, or 0 where none is stored.
        for (int d = 0; d < nd; ++d)
            table.data[(long)d * count + k] =
                d < n ? scratch[d] : dst[d].storage->getElementValue(group, e, 0.0);
    }
    // Each write repeats the range, truncation and source of the original change, but with the
    // layout of its own destination. It passes the lock already held here.
    for (int d = 0; d < nd; ++d) {
        CAudioParamChangeData c;
        c.group = change.group;
        c.first = first;
        c.count = count;
        c.truncate = change.truncate;
        c.source = change.source;
        c.data = change.data;
        c.layout = dst[d].layout();
        c.values = count > 0 ? table.data + (long)d * count : nullptr;
        dst[d].param->setElements(c, &dst[d].sync, dist);
    }
}

// --- Registration ---

long registerAudioParamFilterClasses() {
    struct Row {
        char const* tag;
        CObject* (*create)();
    };
    static const Row rows[] = {
        {"audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create},
        {"audio:param-filter-bypass-ms", &CAudioParamFilterBypassMSDef::create},
        {"audio:param-filter-mb", &CAudioParamFilterMBDef::create},
    };
    // Static because the registry is given pointers to these tables, which must outlive this call.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Makes repeated calls harmless: a tag that already has a creator is left as it is.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        CObject::registerHandlers(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioParamFilter");
    }
    return 0;
}

} // namespace zek
