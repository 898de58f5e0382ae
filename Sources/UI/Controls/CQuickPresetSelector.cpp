/*
 * Keeps a button's title and preset choices in step with two shared-banks items and sends the
 * chosen preset to the audio instance. loadSharedBanks reads an item and has updatePresetList
 * renew its names; the popup list and stepping work from those names, while onPopupResult takes
 * the preset itself from the banks by list and index. Files go another way: the dialog's result
 * event leads to onPerformLoadPreset or onPerformSavePreset, and a save is finished later in
 * onRegistryPresetData. init has to run before initChilds, which needs the client target and the
 * store choice.
 */
#include "CQuickPresetSelector.h"

#include "AudioNames.h"
#include "CAudioParamRegistry.h"
#include "CErrorCode.h"
#include "CFileDialog.h"
#include "CFileWriter.h"
#include "CHandlerForward.h"
#include "CObjectHandlers.h"
#include "CParamBridge.h"
#include "CSystem.h"
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "CWriteSeqBuffer.h"
#include "ListNames.h"
#include "PresetNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CQuickPresetSelector"

namespace zek {

namespace {
// The first block of the buffer a saved preset is exported into.
constexpr int SaveBufferBlock = 32768;
} // namespace

CObject* CQuickPresetSelector::create() {
    return new CQuickPresetSelector;
}

void CQuickPresetSelector::registerHandlers(CObjectHandlers& handlers) {
    CButton::registerHandlers(handlers);
    handlers.regAttr(names::AttrForcedTitle, &_attrForcedTitle);
    handlers.regAttr(names::AttrForcedTitleFilter, &_attrForcedTitleFilter);
    handlers.regEvent(names::EventLoadPreset, &_onLoadPreset);
    handlers.regEvent(names::EventSavePreset, &_onSavePreset);
    handlers.regEvent(names::EventPerformLoadPreset, &_onPerformLoadPreset);
    handlers.regEvent(names::EventPerformSavePreset, &_onPerformSavePreset);
    handlers.regEvent(names::EventSharedBanksUpdate, &_onSharedBanksUpdate);
}

// These static functions are what the handler table holds; each casts the object and calls the
// virtual method, so overrides in a subclass take effect.
long CQuickPresetSelector::_attrForcedTitle(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->attrForcedTitle(value), SourcePath);
}
long CQuickPresetSelector::_attrForcedTitleFilter(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->attrForcedTitleFilter(value), SourcePath);
}
long CQuickPresetSelector::_onLoadPreset(CObject* object) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->onLoadPreset(), SourcePath);
}
long CQuickPresetSelector::_onSavePreset(CObject* object) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->onSavePreset(), SourcePath);
}
long CQuickPresetSelector::_onPerformLoadPreset(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->onPerformLoadPreset(args), SourcePath);
}
long CQuickPresetSelector::_onPerformSavePreset(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->onPerformSavePreset(args), SourcePath);
}
long CQuickPresetSelector::_onSharedBanksUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CQuickPresetSelector*>(object)->onSharedBanksUpdate(), SourcePath);
}

void CQuickPresetSelector::logAndFree(long err) const {
    // Zero is accepted, so callers can wrap a call directly without testing its result.
    if (err) CSystem::echoErrorCodeInfo(err);
}

// --- Life cycle ---

long CQuickPresetSelector::init() {
    if (long err = CButton::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    isIgnoreAbsent_ = true;
    titleParam_ = registerUIParam(CString(names::UIParamTitle), true);
    // Read before initChilds because store() picks its store by this flag.
    isGlobalData_ = getBoolAttribute(names::AttrIsGlobalData);
    const CString self(getFullName());
    // openDialog names these events as the dialog's result, so the object listens to itself and
    // turns each result into the event that does the work with the chosen path.
    listenObject(self, CString(names::EventOnLoadPreset), CString(names::EventPerformLoadPreset));
    listenObject(self, CString(names::EventOnSavePreset), CString(names::EventPerformSavePreset));
    return 0;
}

long CQuickPresetSelector::initChilds() {
    if (long err = CButton::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString registry(getStringAttribute(names::AttrParamRegistry));
    // Without a registry name or a client the id stays -1, and onPopupResult then drops every
    // choice.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient_.get())
            client->listenRegistry(registry, this, registryListenId_);
    storeName_ = getStringAttribute(names::AttrStoreName);
    storeNameUser_ = getStringAttribute(names::AttrStoreNameUser);
    // The notifier is given a pointer to the name member, so the name is filled in first and
    // releaseListeners detaches the notifier again.
    if (!storeName_.isEmpty()) mainListener_.setUpdateNotifier(&store(), &storeName_);
    if (!storeNameUser_.isEmpty()) userListener_.setUpdateNotifier(&store(), &storeNameUser_);
    // Failures are logged and dropped, so an unreadable item does not stop the control from being
    // set up.
    logAndFree(loadSharedBanks(storeName_, false, true));
    logAndFree(loadSharedBanks(storeNameUser_, true, true));
    logAndFree(updateTitle());
    return 0;
}

void CQuickPresetSelector::releaseListeners() {
    mainListener_.setUpdateNotifier(nullptr, nullptr);
    userListener_.setUpdateNotifier(nullptr, nullptr);
    if (registryListenId_ != -1)
        if (CAudioInterfaceClient* client = interfaceClient_.get()) client->unlistenRegistry(registryListenId_);
    // Back at -1, a second release skips the unlisten call and later popup choices are ignored.
    registryListenId_ = -1;
    CButton::releaseListeners();
}

// --- Items ---

long CQuickPresetSelector::loadSharedBanks(CString const& item, bool user, bool reload) {
    if (item.isEmpty()) return 0;
    // A damaged item still offers the banks read whole, so the names follow first.
    const long err = banksOf(user).load(store(), item, reload);
    // Only one error can be returned, so when the refresh fails as well, the read error is logged
    // here and the refresh error goes to the caller.
    if (long listErr = updatePresetList(user)) {
        logAndFree(err);
        return ZEK_PASS_ERROR(listErr, SourcePath, getFullName());
    }
    return err ? ZEK_PASS_ERROR(err, SourcePath, getFullName()) : 0;
}

long CQuickPresetSelector::updatePresetList(bool user) {
    CSharedBanks::BankList const& banks = banksOf(user).banks;
    // An item without banks leaves the names shown so far; a choice of one of them
    // finds no preset and does nothing.
    if (banks.isEmpty()) return 0;
    // The names come from the first bank only, in its order, so a name's position is also its
    // preset's index in banks[0]. A first bank that holds no presets does empty the list, unlike
    // an item without banks.
    CStringList names;
    for (int i = 0; i < banks[0].getItemCount(); ++i) {
        CString id, name;
        CAudioParamRegistry::separateIdAndName(banks[0][i].name, id, name);
        names.add(name);
    }
    (user ? userNames_ : mainNames_) = names;
    if (long err = notifyChange(*this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CQuickPresetSelector::onSharedBanksUpdate() {
    // Reload is off here, while initChilds turns it on. Both items are read again because the
    // event does not say which one changed.
    logAndFree(loadSharedBanks(storeName_, false, false));
    logAndFree(loadSharedBanks(storeNameUser_, true, false));
    return 0;
}

void CQuickPresetSelector::generateList(int listId, CStringList& items) {
    if (listId != 0) return;
    // Items are mark-up around the separator: the names go in as written.
    for (CString const& name : mainNames_)
        items.add(CTextWrapper::escapeMarkup(name));
    // The separator exists only when user names follow it, and it takes up one list index, which
    // getListItemAttrs has to count.
    if (userNames_.isEmpty()) return;
    items.add(CTextWrapper::SeparatorLine);
    for (CString const& name : userNames_)
        items.add(CTextWrapper::escapeMarkup(name));
}

long CQuickPresetSelector::getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs) {
    attrs.clear();
    if (listId != 0 || itemIndex < 0) return 0;
    const int mainCount = mainNames_.getCount();
    const bool isMain = itemIndex < mainCount;
    attrs[CString(names::ArgSelectedList)] = isMain ? names::SelectedListMain : names::SelectedListUser;
    // The extra 1 is the separator. With 3 main names, item 4 is user index 4 - 3 - 1 = 0; the
    // separator itself, item 3, gives -1, which onPopupResult refuses.
    attrs[CString(names::ArgSelectedIndex)] = CString::itos(isMain ? itemIndex : itemIndex - mainCount - 1);
    return 0;
}

// --- Title ---

CString CQuickPresetSelector::titleText() {
    CString text;
    if (CUIParam* param = getUIParam(titleParam_)) param->getStringValue(0, text, -1, -1, 0);
    return text;
}

long CQuickPresetSelector::updateTitle() {
    const CString forced(getStringAttribute(names::AttrForcedTitle));
    const CString filter(getStringAttribute(names::AttrForcedTitleFilter));
    const bool hasParam = getUIParam(titleParam_) != nullptr;
    const CString text = titleText();
    // Without a title parameter the forced title is always used. With one, it replaces the text
    // only if it is not empty and the text matches the filter pattern.
    const bool isForced = !hasParam || (!forced.isEmpty() && text.doPatternMatch(filter));
    // The scheme's or preset's name as its user wrote it.
    if (long err = setAttributeLiteral(CString(names::AttrTitle), isForced ? forced : text, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

int CQuickPresetSelector::findTitleEntry() {
    const CString title = titleText();
    const int mainCount = mainNames_.getCount(), n = mainCount + userNames_.getCount();
    // Indexes here run over both lists with no separator between them. Remembering the last step
    // matters for duplicates: with main names A, B and user names A, C, a forward step from the
    // user's A would otherwise start again at index 0 and never reach C.
    auto nameAt = [&](int i) -> CString const& { return i < mainCount ? mainNames_[i] : userNames_[i - mainCount]; };
    // A name in both lists is the one last stepped to, else the first.
    if (lastIndex_ >= 0 && lastIndex_ < n && nameAt(lastIndex_) == title) return lastIndex_;
    for (int i = 0; i < n; ++i)
        if (nameAt(i) == title) return i;
    return -1;
}

long CQuickPresetSelector::attrForcedTitle(CAttribute&) {
    return updateTitle();
}

long CQuickPresetSelector::attrForcedTitleFilter(CAttribute&) {
    return updateTitle();
}

long CQuickPresetSelector::handleUIParam(CUIParamChangeData const& change) {
    if (long err = CButton::handleUIParam(change)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The title follows this parameter alone; changes of other parameters end with the base class.
    if (change.handle == titleParam_) return updateTitle();
    return 0;
}

// --- Choosing ---

long CQuickPresetSelector::onPopupResult(CAttributeMap& args) {
    if (long err = CButton::onPopupResult(args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CUIParam* param = getUIParam(titleParam_);
    if (!param)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    // Anything other than the user list's value counts as the main list.
    const bool user = stringArg(args, names::ArgSelectedList) == names::SelectedListUser;
    CSharedBanks::BankList& banks = banksOf(user).banks;
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (registryListenId_ == -1 || !client || banks.isEmpty()) return 0;
    bool isNumber = false;
    const int index = stringArg(args, names::ArgSelectedIndex).getInt(-1, &isNumber);
    // The bounds are checked against the bank, not the names, because names can outlast the banks
    // they came from. This also stops the -1 of the separator.
    if (!isNumber || index < 0 || index >= banks[0].getItemCount()) return 0;
    CParamBridge* bridge = param->getBridge();
    // An active parameter on a single-group bridge sends -1, as file loads do; otherwise the
    // preset goes to the title parameter's current group.
    const int group = param->isActive() && bridge && bridge->isSingleGroup() ? -1 : param->getCurrentGroup();
    CAudioPreset preset = banks[0][index];
    client->activatePreset(registryListenId_, preset, group);
    return 0;
}

long CQuickPresetSelector::selectNextItem(int delta, bool combineChanges) {
    const int n = mainNames_.getCount() + userNames_.getCount();
    if (!getUIParam(titleParam_))
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    const int entry = findTitleEntry();
    // A title found in neither list counts as position 0, so a step of +1 goes to index 1 and a
    // step of -1 to the last name.
    const int position = entry < 0 ? 0 : entry;
    int next = position + delta;
    // Overshooting goes to the far end and is not carried over: with 5 names, -1 from 0 gives 4,
    // and both +1 and +3 from 4 give 0.
    if (next < 0) next = n - 1;
    lastIndex_ = next < n ? next : 0;

    const int mainCount = mainNames_.getCount();
    const bool isUser = lastIndex_ >= mainCount;
    CAttributeMap args;
    args[CString(names::ArgIndex)] = lastIndex_;
    args[CString(names::ArgCombineChanges)] = combineChanges ? 1 : 0;
    args[CString(names::ArgSelectedList)].assignOptimal(CString(isUser ? names::SelectedListUser : names::SelectedListMain));
    // No separator is subtracted here, unlike in getListItemAttrs: with 3 main names, index 4 is
    // user index 1. The list and index arguments are the ones onPopupResult reads, so a step is
    // activated like a popup choice.
    args[CString(names::ArgSelectedIndex)] = isUser ? lastIndex_ - mainCount : lastIndex_;
    if (long err = runEvent(CString(names::EventPopupResult), args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Files ---

long CQuickPresetSelector::openDialog(int mode, char const* resultEvent) {
    CFileDialog::CCreateDialogParams params;
    params.mode = mode;
    params.fileTypes[getStringAttribute(names::AttrPresetFileExt)] = getStringAttribute(names::AttrPresetFileDescr);
    params.defaultPathKey = getStringAttribute(names::AttrPresetFileDefpath);
    params.resultEvent = resultEvent;
    // Mode 1 is the save dialog, which proposes the current title as the file name.
    if (mode == 1) params.defaultName = titleText();
    return FileDialog.createDialog(this, params);
}

long CQuickPresetSelector::onLoadPreset() {
    return openDialog(0, names::EventOnLoadPreset);
}

long CQuickPresetSelector::onSavePreset() {
    return openDialog(1, names::EventOnSavePreset);
}

long CQuickPresetSelector::onPerformLoadPreset(CAttributeMap& args) {
    const CString filename = stringArg(args, names::ArgFilename);
    if (filename.isEmpty()) return 0;
    CAudioPreset preset;
    // Path and name are joined as they are, so the path has to end with its separator.
    if (long err = preset.load(stringArg(args, names::ArgPath) + filename))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A refused preset is logged, not shown: the scheme in use stays.
    CAudioInterfaceClient* client = interfaceClient_.get();
    // A missing client is logged in the same way as a refused preset, and 0 is returned in both
    // cases.
    if (!client || !client->activatePreset(registryListenId_, preset, -1))
        writeToLogNamed(CString("Error loading preset"));
    return 0;
}

long CQuickPresetSelector::onPerformSavePreset(CAttributeMap& args) {
    const CString filename = stringArg(args, names::ArgFilename);
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (filename.isEmpty() || !client) return 0;
    // The preset arrives through onRegistryPresetData under this id. The action is stored before
    // the request goes out, so even a reply given during the call would find it.
    const int id = actionCounter_++;
    CAction& action = actions_[id];
    action.isSaveToFile = true;
    action.filePath = stringArg(args, names::ArgPath) + filename;
    client->requestPreset(registryListenId_, id, false, -1, -1);
    return 0;
}

long CQuickPresetSelector::onRegistryPresetData(int requestId, CAudioPreset const& preset) {
    auto* node = actions_.findNode(requestId);
    if (!node) return 0;
    // Copied because the erase removes the node it lives in. Erasing before the write means that a
    // request is used up by its first reply, even if the export or the write then fails.
    const CAction action = node->value;
    actions_.erase(requestId);
    if (!action.isSaveToFile) return 0;
    CWriteSeqBuffer buffer(SaveBufferBlock);
    CAppData::ByteBuffer payload;
    long err = preset.exportData(buffer);
    // A failed export skips the write, so the target file is not touched.
    if (!err) {
        buffer.moveToBuffer(payload);
        err = CFileWriter::writeCompressedFile(action.filePath, payload, PresetBlockTag);
    }
    return err ? ZEK_PASS_ERROR(err, SourcePath, getFullName()) : 0;
}

} // namespace zek
