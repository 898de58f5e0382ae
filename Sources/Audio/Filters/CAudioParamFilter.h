#pragma once
#include "CArray.h"
#include "CAudioParam.h"
#include "CObject.h"
#include "CString.h"

namespace zek {

class CAudioParamCollector;
class CAudioParamFilter;

// The declaration of one parameter filter: its source and destination names ("src"
// and "dst", comma separated). Lives in the shared tree; read-only after init.
class CAudioParamFilterDef : public CObject {
public:
    long init() override;
    // A new filter of the kind the definition stands for; the caller owns it.
    virtual CAudioParamFilter* createParamFilter() const = 0;

    CStructArray<CString> srcNames;
    CStructArray<CString> dstNames;
};

// A live filter: derives its destination parameters from its source parameters and
// rewrites them on every source write, inside that write and under the locks of
// all its parameters. Owned by its process; does not own its parameters, which
// must outlive it.
class CAudioParamFilter : public CCheckedObject {
public:
    static constexpr int MaxParams = 9;

    // The hold on one parameter during a run.
    class CAudioParamAcquirer {
    public:
        // Borrows sync's lock for sync's own parameter, else locks param; true when
        // the parameter's main storage is defined.
        bool acquire(CAudioParam* param, CAudioParamSync& sync);
        void release() { sync.release(); }
        CAudioParamStorageInfo const& layout() const;

        CAudioParam* param = nullptr;
        CAudioParamInfo const* info = nullptr;
        CAudioParamStorage const* storage = nullptr;
        CAudioParamSync sync;
    };

    CAudioParamFilter() = default;
    CAudioParamFilter(CAudioParamFilter const&) = delete;
    CAudioParamFilter& operator=(CAudioParamFilter const&) = delete;
    virtual ~CAudioParamFilter();

    virtual long init(CAudioParamFilterDef const* def, CAudioParamCollector* collector,
                      CStructArray<CString> const& srcNames, CStructArray<CString> const& dstNames);
    virtual int getReqSrcParamCount() const = 0;
    virtual int getReqDstParamCount() const = 0;
    virtual void onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                          CAudioParamChangeData const& change, CAudioParamDist const& dist);
    virtual int getDstValues(CAudioParamAcquirer* src, int group, int element, double* values);

    void attach();
    void filterChange(CAudioParamSync& sync, CAudioParamChangeData const& change,
                      CAudioParamDist const& dist);

    bool isAttached() const { return attached_; }
    int getSrcCount() const { return src_.getCount(); }
    int getDstCount() const { return dst_.getCount(); }
    CAudioParamFilterDef const* getDef() const { return def_; }

protected:
    // Writes one destination: group, first 0, truncating, the given values.
    static void writeDst(CAudioParamAcquirer& dst, int group, int count, double const* values, void* source,
                         CAudioParamDist const& dist);

    bool attached_ = false;
    CAudioParamFilterDef const* def_ = nullptr;
    CAudioParamCollector* collector_ = nullptr;
    CArray<CAudioParam*> src_;
    CArray<CAudioParam*> dst_;
    // Set while a run is inside onChange; a run entering again is a filter cycle.
    bool running_ = false;
};

// Registers the three filter tags with the class registry, once.
long registerAudioParamFilterClasses();

} // namespace zek
