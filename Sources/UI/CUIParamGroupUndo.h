#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CString.h"

namespace zek {

class CAudioInterfaceClient;
class CObject;
class CUIParam;

// Collects the parameter changes of one gesture over several parameters into one
// undo entry of the instance, named after the parameter (when one kind changed)
// and the channel groups involved. Between gestures an empty entry is open; the
// bridges of registered handles point at it. Embedded in its owner, which must
// live in the client's tree; owns its lists, not the handles or the client. The
// destructor removes the open entry while the client still resolves. UI thread.
class CUIParamGroupUndo {
public:
    CUIParamGroupUndo() = default;
    CUIParamGroupUndo(CUIParamGroupUndo const&) = delete;
    CUIParamGroupUndo& operator=(CUIParamGroupUndo const&) = delete;
    ~CUIParamGroupUndo();

    // Sets the client and opens the first entry.
    void setInterfaceClient(CAudioInterfaceClient* client);
    void registerParamChange(CUIParam* param);
    void startCombining();
    // Ends the gesture: submits the entry (removes it when nothing changed) and
    // opens the next one.
    void submit(CString const& name);
    void submitCancelled();
    void restart(bool combinable);
    void clearParams();
    void processParam(int index);
    CString getVisualName(int index) const;
    CString getRealUndoName(CString const& name) const;
    void submitUndoData(CString const& name);

    int getUndoId() const { return undoId_; }
    int getParamCount() const { return params_.getCount(); }

private:
    // The client when it is still the object under its full name, else null.
    CAudioInterfaceClient* resolveClient() const;

    CArray<CUIParam*, 32> params_;
    CAudioInterfaceClient* interfaceClient_ = nullptr;
    CObject* clientRoot_ = nullptr;
    CString clientName_;
    CMap<CString, CStructArray<CString, 32>> groupVisualNames_;
    bool isAllSingleGroup_ = true;
    int undoId_ = -1;
};

} // namespace zek
