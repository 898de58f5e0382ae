#pragma once
#include "CMap.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"

namespace zek {

class CUIParam;

// The interface of every parent of UI parameter handles (a mix-in: implementers
// derive from an object class first). A handle reports here its registration, its
// activation and every change of its values. Two forms:
// - classic: override registerParam, activateParam, deactivateParam and
//   updateParamState and recognise the handles yourself;
// - named: declare the expected handles by path with registerUIParam in init,
//   then receive changes through handleUIParam and the overall activity through
//   handleUIParamActivity; an implementing view is disabled while a required
//   handle is missing or inactive.
// Owns its declarations, not the handles. UI thread only.
class CUIParamUpdateHandler : public CCheckedObject {
public:
    struct CUIParamHandlerStruct {
        bool isRequired = false;
        CString name;
        CUIParam* param = nullptr;
    };
    struct CUIParamChangeData {
        int first = 0;
        int count = 0; // 0: everything may have changed
        CUIParam* param = nullptr;
        int handle = -1;
    };

    virtual ~CUIParamUpdateHandler() = default;

    virtual void registerParam(CUIParam* param);
    virtual void activateParam(CUIParam* param);
    virtual void deactivateParam(CUIParam* param);
    virtual long updateParamState(CUIParam* param, int first, int count);
    virtual long handleUIParam(CUIParamChangeData const& change);
    virtual long handleUIParamActivity(bool isActive);

    // Declares an expected handle (path relative to the implementer); its number.
    int registerUIParam(CString const& path, bool isRequired);
    // The bound handle; null in classic mode, while inactive or when unbound.
    CUIParam* getUIParam(int handle) const;

    long performRegisterParam(CUIParam* param);
    long performActivateParam(CUIParam* param);
    long performDeactivateParam(CUIParam* param);
    long performUpdateParamState(CUIParam* param, int first, int count);
    // Named mode: recomputes the activity and an implementing view's disabled state.
    long checkUIParamActivity();

    bool isUIParamActive() const { return isActive_; }
    bool isNamedRegistration() const { return isNamedRegistration_; }

protected:
    bool isDebugLog_ = false;
    bool isDisableOnAbsent_ = true;
    bool isDisableOnInactive_ = true;
    bool isIgnoreAbsent_ = false;

private:
    void debugLog(char const* format, ...) const;

    bool isActive_ = false;
    bool isNamedRegistration_ = false;
    int nextHandle_ = 0;
    CMap<int, CUIParamHandlerStruct> handlers_;
};

} // namespace zek
