// createChild<CObject> trips a false -Wnonnull at -O2 (its class check cannot fail for
// CObject itself); the instance's "plugin" object is a plain object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnonnull"
#include "CObject.h"
#pragma GCC diagnostic pop

#include "CAudioWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CApplication.h"
#include "CAudioEnv.h"
#include "CAudioEvent.h"
#include "CAudioParam.h"
#include "CAudioParamCollector.h"
#include "CAudioParamUndo.h"
#include "CAudioProcessBase.h"
#include "CAudioVizCollector.h"
#include "CConsole.h"
#include "CDSPConvolver.h"
#include "DSPVectorOps.h"
#include "CErrorCode.h"
#include "CInputStream.h"
#include "CMemoryReader.h"
#include "CObject.h"
#include "COutputStream.h"
#include "CSystem.h"
#include "CWorkerThreadPool.h"
#include "CWriteSeqBuffer.h"
#include "Processes/CModOutput.h"
#include "ZekFloatMode.h"

namespace zek {

#define WRAPPER_SRC "Audio/CAudioWrapper"

// When set, these stores replace the global ones: LocalStore is read for the editor scale,
// GroupStore for the offline oversampling level. Null selects AppDataLocal and AppDataGroup.
CAppData* CAudioWrapper::LocalStore = nullptr;
CAppData* CAudioWrapper::GroupStore = nullptr;

namespace {

// Sane limits of the shared editor scale; anything else is a damaged setting.
constexpr double MinVisualScale = 0.25;
constexpr double MaxVisualScale = 4.0;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) {
    return int(std::lround(v));
}

int roundedElement(CAudioParam* p, int element) {
    return roundHalfAway(p->getStorage().getElementValue(0, element, 0.0));
}

// Type 0 holds plain numbers; type 1, tested below, holds strings. Callers take the parameter's
// lock before asking, so the answer still holds when they read the values.
bool isValueParam(CAudioParam* p) {
    return p && p->getStorage().isDefined() && p->getStorage().getInfo().dataType == 0;
}

bool isStringParam(CAudioParam* p) {
    return p && p->getStorage().isDefined() && p->getStorage().getInfo().dataType == 1;
}

// One setElements of group 0 from element 0, truncating, in the parameter's own layout.
void writeValues(CAudioParam* p, void* source, CAudioParamSync* sync, double const* values, int count,
                 CAudioParamData const* data, CAudioParamUndoData* undo, CAudioEventList* events) {
    CAudioParamChangeData c;
    c.group = 0;
    c.first = 0;
    c.count = count;
    // Elements past count are cut off, so a shorter list replaces a longer one completely.
    c.truncate = true;
    c.source = source;
    c.layout = p->getStorage().getInfo();
    c.values = values;
    // String parameters store ids, which mean something only together with the data that holds
    // their texts. Plain numbers pass null and use the parameter's own data.
    c.data = data ? data : &p->getStorage().getData();
    CAudioParamDist dist;
    dist.undo = undo;
    dist.events = events;
    p->setElements(c, sync, dist);
}

void writeStrings(CAudioParam* p, void* source, CAudioParamSync* sync, CStructArray<CString, 32> const& texts,
                  CAudioParamUndoData* undo, CAudioEventList* events) {
    // Each text goes into a temporary data object, and the id that addString returns becomes the
    // element's value. An empty list still allocates one element but is written with a count of 0.
    CAudioParamData data;
    CBuffer<double, 64> ids;
    ids.allocinit(texts.count > 0 ? texts.count : 1);
    for (int i = 0; i < texts.count; ++i)
        ids.data[i] = data.addString(texts[i]);
    writeValues(p, source, sync, ids.data, texts.count, &data, undo, events);
}

// By offset, then in the order the host gave: a parameter's points at one offset apply as sent.
bool eventBefore(CAudioWrapper::CExtEvent const& a, CAudioWrapper::CExtEvent const& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
}

} // namespace

// --- Construction and destruction ---

CAudioWrapper::CAudioWrapper() : programListener_(this) {
    mainProcessName_ = "plugin.modMain";
    outputProcessName_ = "plugin.modOutput";
    openConsole();
}

CAudioWrapper::~CAudioWrapper() {
    releaseInstance();
    closeConsole();
    // Only idle threads end: another instance's build in progress keeps its own, and a later
    // build makes what it needs.
    CWorkerThreadPool::finishPersistentThreads();
}

// Takes the instance apart in order of dependency: links to the interface and listeners, then the
// processes, then the object tree, and at last the pointers into it. It also has to work on a
// wrapper that was not initialised or stopped halfway, because init calls it first and the
// destructor calls it in any state.
void CAudioWrapper::releaseInstance() {
    // Releasing the tree may end editor gestures; they must not reach a half-destroyed binding.
    if (interfaceBase_) interfaceBase_->setDataProvider(nullptr);
    programListener_.setUpdateNotifier(nullptr, nullptr);
    winSizeListener_.reset();
    // The processes unsubscribe from the tree's parameters, so they go first.
    if (CAudioProcessBase* main = mainProcess_.get()) main->disconnect();
    mainProcess_.reset();
    outputProcess_.reset();
    outputModule_ = nullptr;
    // Points into an input port of the main process, which has just gone.
    inputPortData_ = nullptr;
    // Its keys are addresses of parameters in the tree, which would be stale after the release
    // below.
    extParamIndex_.clear();
    if (root_) root_->release();
    root_ = nullptr;
    // Nothing may point into the released tree.
    project_ = plugin_ = nullptr;
    interfaceBase_ = nullptr;
    registry_ = nullptr;
    env_ = nullptr;
    processEnv_.audioEnv = nullptr;
    processEnv_.collector = nullptr;
    processEnv_.vizCollector = nullptr;
    // Some of these are looked up only when the project uses the feature, so the next init must
    // start with all of them null.
    for (CAudioParam** p :
         {&paramOversampling_, &paramOffline_, &paramLatencyChange_, &paramBPM_, &paramRec_, &paramBypass_,
          &paramWindowSize_, &paramInNames_, &paramGroupNames_, &paramInRouting_, &paramGrouping_,
          &paramOutRouting_, &paramMSPairs_, &paramSidechain_, &paramSidechainMute_})
        *p = nullptr;
}

// --- Data provider ---

int CAudioWrapper::getInputChannelCount() const {
    // Before init there is no environment and so no lock to take; the plain member is returned.
    CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
    return inputChannelCount_;
}

int CAudioWrapper::getOutputChannelCount() const {
    CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
    return outputChannelCount_;
}

int CAudioWrapper::getSidechainChannelCount() const {
    CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
    return sidechainChannelCount_;
}

double CAudioWrapper::getSampleRate() const {
    if (!env_) return 44100.0;
    CSyncKeeperSpin keep(&env_->spinLock);
    return env_->sampleRate;
}

void CAudioWrapper::addExtParamIndex(CAudioParam* param, int group, int element, int index) {
    // Element and group share one key with the group in the low 8 bits, so a group must stay below
    // 256. Element 3 of group 2 gives 3 * 256 + 2 = 770. The lookups in beginParamEdit,
    // endParamEdit and stepApplied must build the key the same way.
    extParamIndex_[param][(element << 8) | group] = index;
}

// Passes an edit gesture on under the index the host knows. Elements without such an index are
// ignored, and so is any gesture before postInit has set initialized_.
void CAudioWrapper::beginParamEdit(CAudioParam* param, int group, int element) {
    auto outer = extParamIndex_.find(param);
    if (outer == extParamIndex_.end()) return;
    auto inner = outer->value.find((element << 8) | group);
    if (inner == outer->value.end() || !initialized_) return;
    performBeginParamEdit(inner->value);
}

// Uses the same key and conditions as beginParamEdit, so an element without a host parameter gets
// neither call.
void CAudioWrapper::endParamEdit(CAudioParam* param, int group, int element) {
    auto outer = extParamIndex_.find(param);
    if (outer == extParamIndex_.end()) return;
    auto inner = outer->value.find((element << 8) | group);
    if (inner == outer->value.end() || !initialized_) return;
    performEndParamEdit(inner->value);
}

// Looks through an applied undo step for one changed element that the host does not see as a
// parameter, and reports a single state change at the first one found.
void CAudioWrapper::stepApplied(CAudioParamUndoData const& step) {
    if (!initialized_ || !registry_ || !processEnv_.collector) return;
    // What the state holds: the master registry's storable parameters. An element the host has
    // a parameter of reaches it as an edit of that parameter; any other changed element is news
    // to the host only through the notice.
    CString const& prefix = registry_->getHierarchyPrefix();
    const int n = prefix.getLength();
    for (auto const& node : step.entries) {
        if (node.key.getLength() <= n || node.key.substr(0, n) != prefix) continue;
        CAudioParam& param = processEnv_.collector->getParam(node.key);
        {
            // The lock covers only this test, so reportStateChange further down runs without it.
            CAudioParamSync sync(&param, nullptr);
            if (!registry_->isParamStorable(sync, true)) continue;
        }
        auto const* visible = extParamIndex_.findNode(&param);
        for (CAudioParamUndoData::CAudioParamUndoDataItem const& item : node.value.items) {
            // The larger count also covers elements the step added or removed: with 2 before and 4
            // after, elements 0 to 3 are checked.
            const int count = std::max(item.origCount, item.newCount);
            for (int e = 0; e < count; ++e)
                if ((!visible || !visible->value.findNode((e << 8) | item.group)) &&
                    item.isElementChanged(e)) {
                    reportStateChange();
                    return;
                }
        }
    }
}

// Without an override a resize counts as refused, and updateWindowSize hands this false to its
// caller.
bool CAudioWrapper::setHostWindowSize(int, int) {
    return false;
}

void CAudioWrapper::handleExtEventMIDI(CExtEvent const&) {}

// --- Start-up ---

long CAudioWrapper::createRootObject() {
    if (!Application)
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CAudioWrapper_init_NoApp No application object created.");
    if (long err = CApplication::initRootObject(root_, CString::EmptyString))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    return 0;
}

// Builds the tree, finds the objects in it, creates the two processes and links them. An error
// returns at once and leaves what was built so far, which the next init or the destructor clears
// through releaseInstance. The instance counts as initialised only after postInit.
long CAudioWrapper::init() {
    const TClock start = getCurrentClock();
    // A host may retry a failed initialisation: the first attempt's tree goes.
    releaseInstance();
    if (long err = createRootObject()) return err;

    CObject* audio = root_->findObject("shared::audio");
    if (!audio)
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                         CString("shared::audio"), CString::EmptyString);
    CObject* made = nullptr;
    if (long err = root_->createChild(made, audio->getStringAttribute("plugin-tag"), "plugin", true, nullptr,
                                      nullptr))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);

    cptr<CObject*> found;
    if (long err = root_->findObjectChecked(found, "plugin"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    plugin_ = found.get();
    if (long err = root_->findObjectChecked(found, "shared::project"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    project_ = found.get();

    appName_ = project_->getStringAttribute("app-name");
    vendorName_ = project_->getStringAttribute("app-vendor");
    if (appName_.isEmpty())
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (vendorName_.isEmpty())
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");

    intChannelCount_ = project_->getIntAttribute("plugin-intchannel-count");
    // The upper bound matters beyond this check: updateRouting fills arrays of 16 values with this
    // count as its limit.
    if (intChannelCount_ < 1 || intChannelCount_ > 16)
        return ZEK_ERROR(
            0, WRAPPER_SRC, CString::EmptyString,
            "@zekstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' "
            "attribute value.");
    groupCount_ = project_->getIntAttribute("plugin-group-count");
    if (groupCount_ < 1 || groupCount_ > 8)
        return ZEK_ERROR(
            0, WRAPPER_SRC, CString::EmptyString,
            "@zekstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute "
            "value.");

    if (long err = acquirePluginCode()) return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    if (long err = parseVersion()) return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);

    CString const& tail = project_->getStringAttribute("plugin-tail");
    // An absent attribute means no tail at all; 0.4 is the fallback when the text gives no number.
    tail_ = tail.isEmpty() ? 0.0 : tail.getDouble(0.4);

    cptr<CAudioEnv*> envFound;
    if (long err = root_->findObjectChecked(envFound, "plugin.audio-env"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    env_ = envFound.get();
    cptr<CAudioParamCollector*> collector;
    if (long err = root_->findObjectChecked(collector, "plugin.param-collector"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    cptr<CAudioParamRegistry*> registry;
    if (long err = root_->findObjectChecked(registry, "plugin.param-registry"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    cptr<CAudioVizCollector*> viz;
    if (long err = root_->findObjectChecked(viz, "plugin.viz-collector"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    cptr<CAudioInterfaceNotifier*> interfaceBase;
    if (long err = root_->findObjectChecked(interfaceBase, "plugin.interface-base"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    interfaceBase_ = interfaceBase.get();
    registry_ = registry.get();
    processEnv_.audioEnv = env_;
    processEnv_.collector = collector.get();
    processEnv_.vizCollector = viz.get();

    dspContext_ = new CDCDAWContext;
    processEnv_.dspContext = dspContext_.get();
    // Both processes and the host input blocks of addInPortData draw on this one manager.
    blockManager_ = dspContext_->getBlockManager(0);
    // Planned here rather than on the audio thread.
    CDSPConvolver::prepareTransforms();

    CAudioParamCollector* params = processEnv_.collector;
    // Looked up once and kept, so that later writes, some of them from the audio thread, need no
    // search by name.
    paramOversampling_ = &params->getParam("plugin.modMain.host-oversampling-mode");
    paramOffline_ = &params->getParam("plugin.modMain.host-offline");
    paramLatencyChange_ = &params->getParam("plugin.modMain.host-latency-change");
    paramBypass_ = &params->getParam("plugin.modMain.bypass-enable");

    rtOversampling_ = project_->getIntAttribute("auto-oversampling-rtmode");
    vizAlwaysActive_ = project_->getBoolAttribute("is-viz-always-active");
    symmetricIO_ = project_->getBoolAttribute("is-symmetric-io");
    useHostBPM_ = project_->getBoolAttribute("use-host-bpm");
    if (useHostBPM_) {
        // No real tempo is negative, so the first one the host reports differs from this and is
        // written to the parameter.
        hostTempo_ = -1.0;
        paramBPM_ = &params->getParam("plugin.modMain.host-bpm");
    }
    useHostRecording_ = project_->getBoolAttribute("use-host-recording");
    if (useHostRecording_) {
        // Starts as not recording, so a first report of false writes nothing.
        hostRecording_ = 0;
        paramRec_ = &params->getParam("plugin.modMain.host-rec");
    }

    cptr<CAudioProcessDefBase*> mainDef;
    if (long err = root_->findObjectChecked(mainDef, "shared::audio.modMain"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    mainProcessName_ = "plugin.modMain";
    if (long err = mainDef->createProcess(mainProcess_, &mainProcessName_, &processEnv_, 0, 0, blockManager_,
                                          false, false))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    cptr<CAudioProcessDefBase*> outDef;
    if (long err = root_->findObjectChecked(outDef, "shared::audio.modOutput"))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    outputProcessName_ = "plugin.modOutput";
    if (long err = outDef->createProcess(outputProcess_, &outputProcessName_, &processEnv_, 0, 0,
                                         blockManager_, false, false))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    // outputProcess_ stays the owner; this is a typed view of the same object for the fields that
    // copyOutput and setOutputFormat use.
    outputModule_ = dynamic_cast<CModOutput*>(outputProcess_.get());
    if (!outputModule_)
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                         "'shared::audio.modOutput' is not of required 'CModOutput' type.");

    paramWindowSize_ = &params->getParam("plugin.modMain.main-window-size");
    // Has to come before updateWindowSize, which multiplies by the scale set here. It also gives
    // the window its first size when resizing is not in use.
    updateVisualScale();
    useWindowResizing_ = project_->getBoolAttribute("use-window-resizing");
    if (useWindowResizing_) {
        updateWindowSize();
        winSizeListener_ = new CWinSizeParamListener(this);
        winSizeListener_->setUpdateNotifier(params, paramWindowSize_);
    }

    useSidechain_ = project_->getBoolAttribute("use-sidechain");
    if (useSidechain_) {
        paramSidechain_ = &params->getParam("plugin.modMain.io-params.sidechain");
        paramSidechainMute_ = &params->getParam("plugin.modMain.io-params.sidechain-mute");
    }
    useRouting_ = project_->getBoolAttribute("use-routing");
    // Mid/side counts only together with routing, so updateRouting uses paramMSPairs_ only when it
    // was looked up below.
    useMidSide_ = false;
    if (useRouting_) {
        useMidSide_ = project_->getBoolAttribute("use-mid-side");
        paramInNames_ = &params->getParam("plugin.modMain.io-params.in-channel-names");
        paramGroupNames_ = &params->getParam("plugin.modMain.io-params.group-names");
        paramInRouting_ = &params->getParam("plugin.modMain.io-params.in-routing");
        paramGrouping_ = &params->getParam("plugin.modMain.io-params.grouping");
        paramOutRouting_ = &params->getParam("plugin.modMain.io-params.out-routing");
        if (useMidSide_) paramMSPairs_ = &params->getParam("plugin.modMain.io-params.ms-pairs");
    }
    registry_->setRoutingInfoProvider(this);

    // The host's input enters the main process as one more port data on port 0.
    CAudioProcessBase* main = mainProcess_.get();
    CAudioProcessPortData& in = main->getInputPort(0)->sources.add();
    in.sourcePort = 0;
    in.changeCounter = &main->inputChanges;
    main->updatePortDataObjsList();
    inputPortData_ = &in;
    // Through this link the output process receives the result: performProcess runs only the main
    // process, and copyOutput then reads the output's port.
    main->attachDownlink(outputProcess_.get(), 0, 0);

    {
        CSyncKeeperSpin keep(&env_->spinLock);
        inputChannelCount_ = 1;
        outputChannelCount_ = 1;
        sidechainChannelCount_ = 0;
        // Makes the first updateInputConfig, run from postInit, build the port's configuration for
        // this one channel.
        formatChanged_ = 1;
    }
    // Must stay equal to outputChannelCount_; setOutputFormat changes both.
    outputModule_->channelCount = 1;

    CAppData* group = GroupStore ? GroupStore : &AppDataGroup;
    offlineLevel_ = group->getString("oversampling-level", "1").getInt(1);
    // Comes after rtOversampling_, offlineLevel_ and paramOversampling_ are set, because the mode
    // is worked out from the first two and written to the third.
    updateHostOversamplingMode(false);

    char line[128];
    std::snprintf(line, sizeof line, "CAudioWrapper init time: %.4f s @ %.4f s",
                  CSystem::getClockDiffSec(start), CSystem::getClockDiffSec(CSystem::AppInitClock));
    CConsole::writeToLog(line);
    return 0;
}

// Connects the provider and the program listener, then starts and finishes processing once, which
// sends two silent samples through the processes. initialized_ is set last, so edits, window sizes
// and program changes arising on the way are not passed to the host.
long CAudioWrapper::postInit() {
    interfaceBase_->setDataProvider(this);
    programListener_.setUpdateNotifier(registry_, nullptr);
    processEnv_.collector->enableRegistries();
    startProcessing();
    finishProcessing();
    initialized_ = 1;
    return 0;
}

long CAudioWrapper::acquirePluginCode() {
    CString const& code = project_->getStringAttribute("plugin-code");
    if (code.getLength() != 4)
        return ZEK_ERROR(
            0, WRAPPER_SRC, CString::EmptyString,
            "@zekstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string "
            "'%1'.",
            code);
    // The first character becomes the highest byte: a code of "Abcd" gives 0x41626364.
    pluginCode_ = (std::uint32_t(code[0]) << 24) + (std::uint32_t(code[1]) << 16) +
                  (std::uint32_t(code[2]) << 8) + std::uint32_t(code[3]);
    return 0;
}

long CAudioWrapper::parseVersion() {
    CString const& text = project_->getStringAttribute("app-version");
    CStringList pieces;
    text.split(pieces, '.', true, true);
    // Two or three parts are accepted: "2.5" gives 2, 5, 0 and "2.5.1" gives 2, 5, 1. A part that
    // is no number reads as -1 and fails like a negative one. version_ is written only when every
    // part is good.
    bool good = pieces.count == 2 || pieces.count == 3;
    int v[3] = {0, 0, 0};
    for (int i = 0; good && i < pieces.count; ++i) {
        v[i] = pieces[i].getInt(-1);
        if (v[i] < 0) good = false;
    }
    if (!good)
        return ZEK_ERROR(0, WRAPPER_SRC, CString::EmptyString,
                         "@zekstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in "
                         "string '%1'.",
                         text);
    for (int i = 0; i < 3; ++i)
        version_[i] = v[i];
    return 0;
}

// --- Events ---

int CAudioWrapper::addExtEventAutomation(int offset, int index, double value) {
    if (eventCount_ >= events_.capacity) {
        int capacity = events_.capacity;
        // Grows by half plus one, 32 to 49 for instance; the one lets a capacity of 0 grow as
        // well.
        while (capacity <= eventCount_)
            capacity = capacity + capacity / 2 + 1;
        events_.increaseCapacity(capacity);
    }
    // The event's own position serves as its order, which eventBefore uses to keep events of equal
    // offset as they arrived.
    events_.data[eventCount_] = CExtEvent{offset, EventAutomation, index, value, eventCount_};
    return eventCount_++;
}

void CAudioWrapper::prepareExtEvents() {
    if (eventCount_ > 1)
        // In place: qsort may allocate, which the audio thread must not, and need not keep the order.
        std::sort(events_.data, events_.data + eventCount_, eventBefore);
    // Sets the event cursor and the block position that handleExtEvents works from back to the
    // start of the block.
    nextEvent_ = 0;
    samplePosition_ = 0;
}

// Applies the events due at the current position and shortens length so that the sub-block ends
// where the next event begins. With events at 0 and 100 and a length of 256, the first is applied
// and length becomes 100; the next call, at position 100, applies the second. Returns whether any
// event was applied.
bool CAudioWrapper::handleExtEvents(int& length) {
    bool applied = false;
    while (nextEvent_ < eventCount_) {
        CExtEvent const& e = events_.data[nextEvent_];
        // An offset already passed (negative from a faulty host) applies at once
        // rather than giving a sub-block of negative length.
        if (e.offset <= samplePosition_) {
            applyExtEvent(e);
            ++nextEvent_;
            applied = true;
            continue;
        }
        const int until = e.offset - samplePosition_;
        // Only ever shortens: a next event beyond the sub-block leaves the length as it is.
        if (until < length) length = until;
        break;
    }
    return applied;
}

void CAudioWrapper::applyExtEvent(CExtEvent const& e) {
    if (e.type == EventMIDI)
        handleExtEventMIDI(e);
    else if (e.type == EventAutomation)
        handleExtEventAutomation(e);
}

// Applies all queued events in order at once, whatever their offsets, without processing audio.
void CAudioWrapper::flushExtEvents() {
    prepareExtEvents();
    for (; nextEvent_ < eventCount_; ++nextEvent_)
        applyExtEvent(events_.data[nextEvent_]);
    eventCount_ = 0;
}

void CAudioWrapper::handleExtEventAutomation(CExtEvent const&) {
    // Externalised parameters reach the host binding's override; nothing here yet.
}

// --- Block processing ---

void CAudioWrapper::handOff(int length, bool first) {
    // Brings changes from other threads to the audio side. The clock, the visualisation request
    // and the attachments are taken over once per host block, on the first sub-block; parameter
    // events are distributed on each call.
    CAudioVizCollector::ChangeHolder changes;
    bool dirty = false;
    if (first) {
        CSyncKeeperSpin keep(&env_->spinLock);
        env_->subBlockEndTime = env_->timePosition + double(length) / env_->sampleRate;
        env_->vizRequestValue = env_->pendingVizRequestValue;
        processEnv_.vizCollector->acquireLatestAttachments(changes, dirty);
    }
    // Works on the changes copied above after the spin lock is released, which keeps the time
    // under the lock short.
    if (first) processEnv_.vizCollector->updateAttachments(changes, dirty);
    // The collector takes the pending list under the same spin lock.
    CAudioParamCollector::EventHolder list;
    processEnv_.collector->takeEvents(list);
    CAudioParamCollector::distributeEvents(list);
}

// Converts one set of host channels to blocks of doubles and places them in the main process's
// input port, starting at firstChannel. performProcess calls it once for the main input and, if
// there is one, again for the sidechain behind it.
void CAudioWrapper::addInPortData(void** buffers, int count, int offset, bool interleaved, bool is64,
                                  int firstChannel, int channelCount) {
    for (int c = 0; c < channelCount; ++c) {
        const int channel = firstChannel + c;
        if (channel < 0 || channel >= CAudioProcessPortData::MaxBlocks) break;
        dspblk block = blockManager_->alloc(count * int(sizeof(double)));
        if (!block) continue;
        // Interleaved input lies in buffers[0] alone; otherwise each channel has its own pointer.
        // A null pointer makes the channel silent for this sub-block.
        void const* src = buffers ? (interleaved ? buffers[0] : buffers[c]) : nullptr;
        const int stride = interleaved ? channelCount : 1;
        // With 2 interleaved channels, offset 10 and c = 1, reading starts at 10 * 2 + 1 = 21 and
        // goes on with 23, 25 and so on.
        const long start = interleaved ? long(offset) * channelCount + c : offset;
        if (!src) {
            std::memset(block, 0, sizeof(double) * std::size_t(count));
        } else if (is64) {
            double const* s = static_cast<double const*>(src) + start;
            for (int k = 0; k < count; ++k)
                block[k] = s[long(k) * stride];
        } else if (stride == 1) {
            DSP_floatToDouble(static_cast<float const*>(src) + start, block, count);
        } else {
            float const* s = static_cast<float const*>(src) + start;
            for (int k = 0; k < count; ++k)
                block[k] = double(s[long(k) * stride]);
        }
        CAudioBlock* slot = inputPortData_->blockIndex[channel];
        // The port has no place for this channel, so the block goes straight back to the manager.
        if (!slot) {
            CDSPBlockManager::release(block);
            continue;
        }
        // The block of the previous sub-block is given back before its pointer is overwritten;
        // otherwise it would be lost.
        if (slot->data) CDSPBlockManager::release(slot->data);
        slot->data = block;
    }
    inputPortData_->sampleCount = count;
}

// Writes one sub-block from the output port to the host's buffers in the host's format. Blocks of
// the same channel are placed one after the other, and whatever they leave open is filled with
// silence.
void CAudioWrapper::copyOutput(void** outputs, int offset, int length) {
    CModOutput* out = outputModule_;
    const int channels = out->channelCount < MaxOutputChannels ? out->channelCount : MaxOutputChannels;
    // Samples of this sub-block already written per channel: the place for the channel's next
    // block, and later the start of the silent rest.
    int written[MaxOutputChannels] = {};
    // The port's blocks are read only between this call and closeInputData.
    out->acquireInputData();
    CAudioProcessBase::CInputPort* port = out->mainPort;
    for (int k = 0; port && k < port->blockCount; ++k) {
        CAudioBlock const* b = port->blockSlots[k];
        if (!b || !b->data) continue;
        const int ch = b->channel;
        if (ch < 0 || ch >= channels) continue;
        // Takes what the channel still lacks, but no more than a block holds. With a length of 64
        // and blocks of 32, the first lands at 0 and the second at 32; a third would get n = 0 and
        // be passed over.
        int n = length - written[ch];
        if (out->blockLength < n) n = out->blockLength;
        if (n <= 0) continue;
        const long pos = long(offset) + written[ch];
        if (out->isInterleaved) {
            if (outputs && outputs[0]) {
                if (out->isDoublePrecision) {
                    double* d = static_cast<double*>(outputs[0]);
                    for (int s = 0; s < n; ++s)
                        d[(pos + s) * channels + ch] = b->data[s];
                } else {
                    float* d = static_cast<float*>(outputs[0]);
                    for (int s = 0; s < n; ++s)
                        d[(pos + s) * channels + ch] = float(b->data[s]);
                }
            }
        } else if (outputs && outputs[ch]) {
            if (out->isDoublePrecision) {
                std::memcpy(static_cast<double*>(outputs[ch]) + pos, b->data,
                            sizeof(double) * std::size_t(n));
            } else {
                DSP_doubleToFloat(b->data, static_cast<float*>(outputs[ch]) + pos, n);
            }
        }
        // Counted even when the host gave no buffer for the channel, so the bookkeeping does not
        // depend on it.
        written[ch] += n;
    }
    out->closeInputData();
    // A host buffer may hold old data, so each open stretch is zeroed: 48 of 64 samples written
    // leaves 48 to 63, and a channel without blocks becomes silent throughout.
    for (int ch = 0; ch < channels; ++ch) {
        for (long pos = long(offset) + written[ch]; pos < long(offset) + length; ++pos) {
            if (out->isInterleaved) {
                if (!outputs || !outputs[0]) break;
                if (out->isDoublePrecision)
                    static_cast<double*>(outputs[0])[pos * channels + ch] = 0.0;
                else
                    static_cast<float*>(outputs[0])[pos * channels + ch] = 0.0f;
            } else {
                if (!outputs || !outputs[ch]) break;
                if (out->isDoublePrecision)
                    static_cast<double*>(outputs[ch])[pos] = 0.0;
                else
                    static_cast<float*>(outputs[ch])[pos] = 0.0f;
            }
        }
    }
}

// Handles one host block by cutting it into sub-blocks of at most MaxSubBlock samples that also
// end where an event falls. With events at 0 and 100 in 160 samples, and MaxSubBlock at least 100,
// the lengths are 100 and 60. For each one the order is events, hand-off, input, main process,
// output.
void CAudioWrapper::performProcess(void** inputs, void** outputs, int count) {
    const platform::DenormalsOff denormalsOff;
    // Remembered so that a latency altered by any sub-block is announced once, after the last one.
    const int latency = env_->latency;
    prepareExtEvents();
    bool first = true;
    int offset = 0;
    int remaining = count;
    subBlockCount_ = 0;
    // inputChannelCount_ includes the sidechain. With 4 in all and 2 of them sidechain, the main
    // input takes channels 0 and 1 and the sidechain 2 and 3.
    const int mainCount = inputChannelCount_ - sidechainChannelCount_;
    while (remaining > 0) {
        int length = remaining < MaxSubBlock ? remaining : MaxSubBlock;
        const bool applied = handleExtEvents(length);
        // Applied events may have changed parameters, and these changes must reach the processes
        // before the samples that follow them.
        if (applied || first) {
            handOff(length, first);
            first = false;
        }
        // Only the first 64 lengths are recorded; further sub-blocks are processed all the same.
        if (subBlockCount_ < 64) subBlocks_[subBlockCount_++] = length;
        addInPortData(inputs, length, offset, inputInterleaved_, input64_, 0, mainCount);
        if (sidechainChannelCount_ > 0)
            addInPortData(sidechainBuffers_, length, offset, sidechainInterleaved_, sidechain64_, mainCount,
                          sidechainChannelCount_);
        mainProcess_->process();
        // Must happen in the same turn, because the next one replaces the input blocks and runs
        // the main process again.
        copyOutput(outputs, offset, length);
        samplePosition_ += length;
        env_->timePosition += double(length) / env_->sampleRate;
        remaining -= length;
        offset += length;
    }
    if (env_->latency != latency) setLatencyChange();
    eventCount_ = 0;
}

void CAudioWrapper::setInputFormat(int inputCount, bool input64, bool inputInterleaved, int sidechainCount,
                                   bool sidechain64, bool sidechainInterleaved) {
    input64_ = input64;
    inputInterleaved_ = inputInterleaved;
    sidechain64_ = sidechain64;
    sidechainInterleaved_ = sidechainInterleaved;
    // The single-sample run and the port data describe at most 16 channels in all.
    if (inputCount < 0) inputCount = 0;
    if (sidechainCount < 0) sidechainCount = 0;
    if (inputCount > MaxInputChannels) inputCount = MaxInputChannels;
    // The main input goes first and the sidechain gets what is left: with a limit of 16, 12 and 8
    // channels become 12 and 4.
    if (inputCount + sidechainCount > MaxInputChannels) sidechainCount = MaxInputChannels - inputCount;
    CSyncKeeperSpin keep(&env_->spinLock);
    // Only a change in channel counts calls for a new port configuration. Sample width and
    // interleaving are read by each addInPortData call and need none.
    if (inputCount + sidechainCount != inputChannelCount_ || sidechainCount != sidechainChannelCount_) {
        inputChannelCount_ = inputCount + sidechainCount;
        sidechainChannelCount_ = sidechainCount;
        formatChanged_ = 1;
    }
}

void CAudioWrapper::setOutputFormat(int outputCount, bool output64, bool outputInterleaved) {
    if (outputCount < 0) outputCount = 0;
    if (outputCount > MaxOutputChannels) outputCount = MaxOutputChannels;
    outputModule_->isDoublePrecision = output64;
    outputModule_->isInterleaved = outputInterleaved;
    outputModule_->channelCount = outputCount;
    // Taken for the count that other threads read through getOutputChannelCount; the module's own
    // fields above are written without it.
    CSyncKeeperSpin keep(&env_->spinLock);
    if (outputCount != outputChannelCount_) {
        outputChannelCount_ = outputCount;
        formatChanged_ = 1;
    }
}

// Rebuilds the input port's configuration if the format or sample rate has changed since the last
// call. processSingleSample runs it first, so a new format is in place before the sample goes
// through.
bool CAudioWrapper::updateInputConfig() {
    int channels;
    double rate;
    {
        CSyncKeeperSpin keep(&env_->spinLock);
        if (!formatChanged_) return false;
        // Cleared in the same hold of the lock that copies the values, so a change arriving just
        // after sets the flag again and is not lost.
        formatChanged_ = 0;
        channels = inputChannelCount_;
        rate = env_->sampleRate;
    }
    // Called after the lock is released, since this class's channel count getters take the same
    // lock.
    interfaceBase_->updateIOChannelCounts(-1);
    CAudioBlock blocks[MaxInputChannels];
    // channels cannot exceed the array, because setInputFormat limits the total to
    // MaxInputChannels.
    for (int i = 0; i < channels; ++i) {
        blocks[i].channel = i;
        blocks[i].group = 0;
        blocks[i].latency = 0;
    }
    inputPortData_->initConfig(rate, blocks, channels);
    return true;
}

// Sends one sample of silence through the processes without any host buffers, so that pending
// configuration, events and parameter changes take effect when processing starts or ends.
void CAudioWrapper::processSingleSample() {
    updateInputConfig();
    prepareExtEvents();
    int length = 1;
    handleExtEvents(length);
    handOff(1, true);
    const int channels = inputChannelCount_;
    for (int c = 0; c < channels; ++c) {
        dspblk block = blockManager_->alloc(int(sizeof(double)));
        if (!block) continue;
        block[0] = 0.0;
        CAudioBlock* slot = inputPortData_->blockIndex[c];
        if (!slot) {
            CDSPBlockManager::release(block);
            continue;
        }
        if (slot->data) CDSPBlockManager::release(slot->data);
        slot->data = block;
    }
    inputPortData_->sampleCount = 1;
    const int latency = env_->latency;
    mainProcess_->process();
    // The output is taken and closed without being copied, as no host buffer is there to receive
    // it.
    outputProcess_->acquireInputData();
    outputProcess_->closeInputData();
    env_->timePosition += 1.0 / env_->sampleRate;
    if (env_->latency != latency) setLatencyChange();
    eventCount_ = 0;
}

void CAudioWrapper::startProcessing() {
    {
        CSyncKeeperSpin keep(&env_->spinLock);
        // Test and set share one hold of the lock, so a second start without a finish between does
        // nothing.
        if (env_->processingActive) return;
        env_->processingActive = true;
    }
    interfaceBase_->startViz(-1);
    // With visualisation always active this happens at the end of finishProcessing instead.
    if (!vizAlwaysActive_) interfaceBase_->clearClient();
    processSingleSample();
}

// The active flag goes first, so the environment already reads as inactive while the closing
// sample runs. The processes are cleared only after that sample, and the collector only after
// visualisation has been stopped, where it is stopped at all.
void CAudioWrapper::finishProcessing() {
    {
        CSyncKeeperSpin keep(&env_->spinLock);
        if (!env_->processingActive) return;
        env_->processingActive = false;
    }
    processSingleSample();
    mainProcess_->clear();
    outputProcess_->clear();
    if (!vizAlwaysActive_) interfaceBase_->stopViz(-1);
    processEnv_.vizCollector->clear();
    if (vizAlwaysActive_) interfaceBase_->clearClient();
}

void CAudioWrapper::restartProcessing() {
    {
        // Held only for the test, because finishProcessing and startProcessing take this lock
        // themselves.
        CSyncKeeperSpin keep(&env_->spinLock);
        if (!env_->processingActive) return;
    }
    finishProcessing();
    startProcessing();
}

// Marks a latency change as pending and not yet reported, then raises the parameter that announces
// it. performProcess and processSingleSample call this when the environment's latency differs from
// its value before processing.
void CAudioWrapper::setLatencyChange() {
    latencyChangePending_ = 1;
    latencyReported_ = 0;
    if (paramLatencyChange_) paramLatencyChange_->setSingleElement(1.0, nullptr, nullptr);
}

// --- Routing ---

void CAudioWrapper::acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) {
    // Not forced, so this does nothing until a forced updateRouting has set routingRequested_.
    updateRouting(false, undo, events);
}

void CAudioWrapper::setChannelLabels(CStructArray<CString, 32> const& inputs,
                                     CStructArray<CString, 32> const& sidechain) {
    // Both lists change under one hold of the mutex, so updateRouting and importChannelLabels
    // cannot see new inputs beside old sidechain labels.
    CSyncKeeper keep(mutex_);
    inputLabels_.clear();
    for (int i = 0; i < inputs.count; ++i)
        inputLabels_.add(inputs[i]);
    sidechainLabels_.clear();
    for (int i = 0; i < sidechain.count; ++i)
        sidechainLabels_.add(sidechain[i]);
    channelLabelsChanged_ = 1;
}

namespace {

// Tells a name that was set automatically from one the user typed. Group 2 accepts "3", "G3" and
// "G-3"; group 0 also accepts layout words such as "STEREO". Each name that updateRouting writes
// must be accepted here, or its own first result would look like a user's choice and block later
// updates.
bool isDefaultGroupName(CString const& name, int group) {
    if (group == 0) {
        static char const* const firsts[] = {"1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI"};
        for (char const* f : firsts)
            if (name == f) return true;
        return false;
    }
    const CString number = CString::itos(group + 1);
    return name == number || name == CString("G") + number || name == CString("G-") + number;
}

} // namespace

// Works in two halves. First it checks that the stored routing still has the form an automatic one
// would have; any deviation counts as the user's work and ends the method without a change. Then
// it derives a routing from the host's labels and writes it. Force sets the request flag and skips
// the test for an unchanged layout near the end, but does not override a user's routing.
void CAudioWrapper::updateRouting(bool force, CAudioParamUndoData* undo, CAudioEventList* events) {
    {
        CSyncKeeper keep(mutex_);
        if (force)
            routingRequested_ = 1;
        else if (!routingRequested_)
            return;
    }
    if (!useRouting_) return;
    const int n = intChannelCount_;

    // All parameter locks are taken before the first check and held to the end, so the values that
    // were checked are the ones replaced.
    CAudioParamSync sNames(paramInNames_, nullptr);
    CAudioParamSync sGroupNames(paramGroupNames_, nullptr);
    CAudioParamSync sIn(paramInRouting_, nullptr);
    CAudioParamSync sOut(paramOutRouting_, nullptr);
    CAudioParamSync sGrouping(paramGrouping_, nullptr);
    if (!isStringParam(paramInNames_) || !isStringParam(paramGroupNames_) || !isValueParam(paramInRouting_) ||
        !isValueParam(paramGrouping_) || !isValueParam(paramOutRouting_))
        return;
    // Created empty and locked only if the feature is in use, since its parameter is null
    // otherwise; the two sidechain locks below follow the same pattern.
    CAudioParamSync sPairs;
    if (useMidSide_) {
        sPairs.assign(paramMSPairs_, nullptr);
        if (!isValueParam(paramMSPairs_)) return;
    }
    CAudioParamSync sSide, sMute;
    if (useSidechain_) {
        sSide.assign(paramSidechain_, nullptr);
        sMute.assign(paramSidechainMute_, nullptr);
        if (!isValueParam(paramSidechain_) || !isValueParam(paramSidechainMute_)) return;
    }

    // The host's description, taken under the mutex inside the parameter locks.
    CStructArray<CString, 32> names;
    int inCount = 0, scCount = 0;
    bool labelsChanged = false;
    {
        CSyncKeeper keep(mutex_);
        inCount = inputLabels_.count;
        scCount = sidechainLabels_.count;
        for (int i = 0; i < inCount; ++i)
            names.add(inputLabels_[i]);
        for (int i = 0; i < scCount; ++i)
            names.add(sidechainLabels_[i]);
        labelsChanged = channelLabelsChanged_ != 0;
    }

    if (useMidSide_)
        for (int i = 0; i < n; ++i)
            if (roundedElement(paramMSPairs_, i) != 0) return;
    for (int g = 0; g < 8; ++g)
        if (!isDefaultGroupName(paramGroupNames_->getStringElement(0, g, sGroupNames), g)) return;

    int m = 0, f = -1, l = -1;
    if (useSidechain_) {
        // Muted channels are the ones used as sidechain, and they must form a single run. Mutes of
        // 0 0 1 1 give f = 2, l = 3, m = 2, and 3 - 2 + 1 equals m; 0 1 0 1 gives 3 against 2 and
        // returns. With none muted, each channel must have itself as sidechain.
        for (int i = 0; i < n; ++i) {
            if (roundedElement(paramSidechainMute_, i) == 0) continue;
            if (f < 0) f = i;
            l = i;
            ++m;
        }
        if (m == 0) {
            for (int i = 0; i < n; ++i)
                if (roundedElement(paramSidechain_, i) != i) return;
        } else if (l - f + 1 != m || !labelsChanged) {
            return;
        }
    }

    int expected = 1, firstUnused = -1;
    // The input routing must count 1, 2, 3 and then be 0 to the end. 1 2 0 0 passes with
    // firstUnused = 2; 1 0 3 fails at the 3, because only 0 may follow the first 0.
    for (int i = 0; i < n; ++i) {
        const int r = roundedElement(paramInRouting_, i);
        if (r != expected) {
            if (r != 0) return;
            expected = 0;
            if (firstUnused < 0) firstUnused = i;
        }
        const int o = roundedElement(paramOutRouting_, i);
        // Outputs must mirror inputs, except that a sidechain channel may have its output off.
        if (o != r && !(m > 0 && o == 0 && f <= i && i <= l)) return;
        if (expected != 0) ++expected;
    }
    if (firstUnused < 0) firstUnused = n;
    // Used channels belong to group 0 and unused ones go in pairs to group i / 2, so with two used
    // channels, 2 and 3 must be in group 1.
    for (int i = 0; i < n; ++i)
        if (roundedElement(paramGrouping_, i) != (i < firstUnused ? 0 : i / 2)) return;
    if (useSidechain_ && m > 0) {
        // The sidechain run must end at the last used channel: with 4 used and 2 of them
        // sidechain, f has to be 2.
        if (firstUnused - m != f) return;
        for (int i = 0; i < n; ++i) {
            const int s = roundedElement(paramSidechain_, i);
            if (f <= i && i <= l) {
                if (s != i) return;
            } else if (i < f) {
                // A single sidechain channel serves all main channels. Otherwise the first m main
                // channels each take their counterpart and the rest keep themselves: f = 4 and m =
                // 2 expects 4 5 2 3. This must match how side is filled further down.
                const int want = m == 1 ? f : (i < m ? f + i : i);
                if (s != want) return;
            }
        }
    }

    // Automatic: derive it from the host's layout.
    if (inCount == 0) return;
    const int total = inCount + scCount;
    double inValues[16] = {}, outValues[16] = {}, grouping[16] = {}, side[16] = {}, mute[16] = {};
    // Numbers the host's channels from 1 and turns the rest off: 3 host channels on 4 internal
    // ones give 1 2 3 0.
    for (int i = 0; i < n; ++i)
        inValues[i] = i < total ? double(i + 1) : 0.0;
    m = 0;
    f = l = -1;
    if (useSidechain_) {
        // The sidechain follows the main inputs and is cut off at the last internal channel. With
        // n = 4, 3 inputs and 2 sidechain channels, f and l are both 3 and m is 1. If the main
        // inputs already fill all n channels, there is no run and each channel keeps itself.
        if (labelsChanged && scCount > 0 && n > inCount) {
            f = inCount;
            l = n - 1 < inCount + scCount - 1 ? n - 1 : inCount + scCount - 1;
            m = l - f + 1;
            for (int i = 0; i < n; ++i) {
                // With n = 6, 2 inputs and 2 sidechain channels, side becomes 2 3 2 3 0 0 and mute
                // 0 0 1 1 0 0.
                if (i < inCount)
                    side[i] = m == 1 ? f : (i < m ? inCount + i : i);
                else if (i <= l)
                    side[i] = i;
                else
                    side[i] = 0;
                mute[i] = (f <= i && i <= l) ? 1.0 : 0.0;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                side[i] = i;
                mute[i] = 0.0;
            }
        }
    }
    // In the same case the inputs are 1 2 3 4 0 0, the outputs 1 2 0 0 0 0, since sidechain
    // channels are not sent out, and the grouping 0 0 0 0 2 2.
    for (int i = 0; i < n; ++i) {
        outValues[i] = (i >= total || (m > 0 && f <= i && i <= l)) ? 0.0 : double(i + 1);
        grouping[i] = i < total ? 0.0 : double(i / 2);
    }

    // A preset of this layout (an A/B slot, a state the host saved) already holds this routing
    // and a label for each channel: its labels and group names are the user's and stay.
    if (!force && paramInNames_->getStorage().getElementCount(0) == total) {
        // The fallback of -1.0 equals none of the wanted values, which are all 0 or more, so a
        // missing element counts as a difference.
        auto holds = [n](CAudioParam* p, double const* values) {
            for (int i = 0; i < n; ++i)
                if (p->getStorage().getElementValue(0, i, -1.0) != values[i]) return false;
            return true;
        };
        if (holds(paramInRouting_, inValues) && holds(paramOutRouting_, outValues) &&
            holds(paramGrouping_, grouping) &&
            (!useSidechain_ || (holds(paramSidechain_, side) && holds(paramSidechainMute_, mute))))
            return;
    }

    writeStrings(paramInNames_, this, &sNames, names, undo, events);
    CStructArray<CString, 32> groups;
    // Named after the main inputs alone; sidechain channels do not count. Three or more give
    // "MULTI".
    groups.add(CString(inCount == 1 ? "MONO" : inCount == 2 ? "STEREO" : "MULTI"));
    for (int g = 1; g < 8; ++g)
        groups.add(CString("G-") + CString::itos(g + 1));
    writeStrings(paramGroupNames_, this, &sGroupNames, groups, undo, events);
    writeValues(paramInRouting_, this, &sIn, inValues, n, nullptr, undo, events);
    if (useSidechain_) {
        writeValues(paramSidechain_, this, &sSide, side, n, nullptr, undo, events);
        writeValues(paramSidechainMute_, this, &sMute, mute, n, nullptr, undo, events);
    }
    writeValues(paramOutRouting_, this, &sOut, outValues, n, nullptr, undo, events);
    writeValues(paramGrouping_, this, &sGrouping, grouping, n, nullptr, undo, events);
}

// Replaces the stored channel labels with the host's as a step of its own in the undo history.
// Without any host labels, or with equal ones, nothing is written and no step is made.
void CAudioWrapper::importChannelLabels() {
    if (!paramInNames_) return;
    // Labels are copied under the wrapper mutex and compared under the parameter's lock
    // afterwards: the mutex nests inside parameter locks, never around them.
    CStructArray<CString, 32> names;
    int inCount = 0;
    {
        CSyncKeeper keep(mutex_);
        inCount = inputLabels_.count;
        for (int i = 0; i < inCount; ++i)
            names.add(inputLabels_[i]);
        for (int j = 0; j < sidechainLabels_.count; ++j)
            names.add(sidechainLabels_[j]);
    }
    if (names.getCount() == 0) return;
    CAudioParamSync sync(paramInNames_, nullptr);
    if (!isStringParam(paramInNames_)) return;
    bool equal = true;
    for (int i = 0; equal && i < names.getCount(); ++i)
        equal = names[i] == paramInNames_->getStringElement(0, i, sync);
    if (equal) return;
    CAudioParamUndo* history = registry_ ? registry_->getUndo() : nullptr;
    // The keeper owns the record until the history takes it, so it is also destroyed when there is
    // no history.
    CPtrKeeper<CAudioParamUndoData*> record(new CAudioParamUndoData(CString("Channel label import")));
    writeStrings(paramInNames_, this, &sync, names, record.get(), nullptr);
    // The lock is given up first, so the history is not called while the parameter is locked.
    sync.release();
    if (history) history->addUndoData(record.take());
}

// --- State ---

long CAudioWrapper::storePresetData(COutputStream& stream) {
    // The preset is written to memory first because compression works on the finished block; if
    // the registry fails, the stream has received nothing.
    CWriteSeqBuffer memory(256);
    if (long err = registry_->acquirePreset(false, -1, -1, memory))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    CWriteSeqBuffer::ByteBuffer bytes;
    memory.moveToBuffer(bytes);
    if (long err = stream.writeCompressedData(bytes, TagPreset))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    return 0;
}

long CAudioWrapper::loadPresetData(CInputStream& stream) {
    CInputStream::ByteBuffer bytes;
    // The last argument limits the size of the data. The block is read completely before the
    // registry is touched, so a failure here leaves the current preset in place.
    if (long err = stream.readCompressedData(bytes, TagPreset, registry_->getPresetSizeLimit()))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    CMemoryReader reader(bytes.data, bytes.capacity);
    if (long err = registry_->activatePreset(reader, true, -1))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    return 0;
}

long CAudioWrapper::storePresetData(CBuffer<unsigned char, 48, CZekMemAllocator>& buffer, bool isPreset,
                                    int header) {
    {
        // The inner block ends this buffer's life before the second one is created. The caller's
        // buffer holds the raw payload in the meantime, so after an error its content is not a
        // finished state.
        CWriteSeqBuffer payload(16384);
        const long err = isPreset ? registry_->acquirePreset(false, -1, -1, payload)
                                  : registry_->acquireBank(false, payload);
        if (err) return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
        payload.moveToBuffer(buffer);
    }
    CWriteSeqBuffer memory(16384);
    if (header != 0) {
        // Any nonzero header puts 16 zero bytes in front; the value itself is not stored. The
        // loading side must then be called with hasHeader set, which skips the same 16 bytes.
        const unsigned char zeros[16] = {};
        if (long err = memory.write(zeros, 16)) return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    }
    if (long err = memory.writeCompressedData(buffer, isPreset ? TagPreset : TagBank))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    memory.moveToBuffer(buffer);
    return 0;
}

long CAudioWrapper::loadPresetData(void const* data, int size, bool isPreset, bool hasHeader) {
    // Having no data is not an error: the call succeeds and the current state stays. The same
    // holds for data no longer than its header.
    if (!data || size <= 0) return 0;
    auto const* bytes = static_cast<unsigned char const*>(data);
    if (hasHeader) {
        if (size <= 16) return 0;
        bytes += 16;
        size -= 16;
    }
    CMemoryReader in(bytes, size);
    CInputStream::ByteBuffer payload;
    // A preset is held to the registry's own limit, a bank only to the largest block a stream
    // allows. isPreset must match the value used for storing, because the tag depends on it as
    // well.
    const long long limit = isPreset ? registry_->getPresetSizeLimit() : CInputStream::MaxBlockSize;
    if (long err = in.readCompressedData(payload, isPreset ? TagPreset : TagBank, limit))
        return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    CMemoryReader reader(payload.data, payload.capacity);
    const long err =
        isPreset ? registry_->activatePreset(reader, true, -1) : registry_->activateBank(reader, true);
    if (err) return ZEK_PASS_ERROR(err, WRAPPER_SRC, CString::EmptyString);
    return 0;
}

void CAudioWrapper::CProgramChangeListener::onUpdate(CUpdateData const* data) {
    // Changes the wrapper sent itself are ignored; others reach the host's program display only
    // once the instance is initialised.
    if (!owner || (data && data->sender == owner)) return;
    if (owner->initialized_) owner->updateProgramDisplay();
}

// --- Host properties ---

void CAudioWrapper::updateSampleRate(double rate) {
    // A rate that is not a plausible finite number would poison every time and filter
    // computation downstream, or size kernels and delay lines beyond any memory.
    if (!isSampleRateSupported(rate)) return;
    {
        CSyncKeeperSpin keep(&env_->spinLock);
        // A repeated rate ends here, so it causes neither a new port configuration nor a notice to
        // the interface.
        if (rate == env_->sampleRate) return;
        env_->sampleRate = rate;
        formatChanged_ = 1;
    }
    interfaceBase_->updateSampleRate(-1);
}

// Chooses the oversampling mode and writes a parameter only when its value changes. Real-time mode
// is the project's attribute less one. Offline starts from the stored level and moves against the
// sample rate: level 1 gives 2 at 48000 Hz, 1 at 96000 Hz and 0 at 192000 Hz, kept within 0 to 3.
// getSampleRate takes the spin lock, so the caller should not hold it.
void CAudioWrapper::updateHostOversamplingMode(bool offline) {
    if (std::uint8_t(offline) != offline_) {
        offline_ = offline;
        if (paramOffline_) paramOffline_->setSingleElement(offline ? 1.0 : 0.0, nullptr, nullptr);
    }
    int mode;
    if (!offline) {
        mode = rtOversampling_ - 1;
    } else {
        const double rate = getSampleRate();
        mode = offlineLevel_;
        if (rate < 72000.0)
            ++mode;
        else if (rate >= 144000.0)
            --mode;
        if (mode < 0) mode = 0;
        if (mode > 3) mode = 3;
    }
    if (mode != oversamplingMode_) {
        oversamplingMode_ = mode;
        if (paramOversampling_) paramOversampling_->setSingleElement(double(mode), nullptr, nullptr);
    }
}

void CAudioWrapper::updateHostBPM(double bpm) {
    if (!useHostBPM_) return;
    // The host may report the same tempo again and again; only a different value is written.
    if (bpm == hostTempo_) return;
    hostTempo_ = bpm;
    if (paramBPM_) paramBPM_->setSingleElement(bpm, nullptr, nullptr);
}

void CAudioWrapper::updateIsHostRecording(bool recording) {
    if (!useHostRecording_ || std::uint8_t(recording) == hostRecording_) return;
    hostRecording_ = recording;
    if (paramRec_) paramRec_->setSingleElement(recording ? 1.0 : 0.0, nullptr, nullptr);
}

// Reads the editor scale and works out the window size in screen units. The parameter holds the
// unscaled size, so 400 by 300 at a scale of 1.5 becomes 600 by 450; the same 400 by 300 serves
// when the parameter is undefined.
void CAudioWrapper::updateVisualScale() {
    CAppData* local = LocalStore ? LocalStore : &AppDataLocal;
    double scale = local->getString("ui-scale", "1.0").getDouble(1.0);
    // A damaged setting must not make the editor vanish or explode in size.
    if (!std::isfinite(scale) || scale < MinVisualScale || scale > MaxVisualScale) scale = 1.0;
    visualScale_ = scale;
    double w = 400.0, h = 300.0;
    CAudioParamSync sync(paramWindowSize_, nullptr);
    if (paramWindowSize_ && paramWindowSize_->getStorage().isDefined()) {
        w = paramWindowSize_->getStorage().getElementValue(0, 0, 400.0);
        h = paramWindowSize_->getStorage().getElementValue(0, 1, 300.0);
    }
    windowWidth_ = roundHalfAway(w * scale);
    windowHeight_ = roundHalfAway(h * scale);
}

// Recomputes the scaled size after the parameter has changed and asks the host to follow. Returns
// false when resizing is not in use, the parameter is undefined or the host refuses; an unchanged
// size counts as success.
bool CAudioWrapper::updateWindowSize() {
    if (!useWindowResizing_ || !paramWindowSize_) return false;
    CAudioParamSync sync(paramWindowSize_, nullptr);
    if (!paramWindowSize_->getStorage().isDefined()) return false;
    const int w = roundHalfAway(paramWindowSize_->getStorage().getElementValue(0, 0, 0.0) * visualScale_);
    const int h = roundHalfAway(paramWindowSize_->getStorage().getElementValue(0, 1, 0.0) * visualScale_);
    if (w == windowWidth_ && h == windowHeight_) return true;
    // Stored before the host is asked, so a nested call with the same size finds no difference and
    // ends.
    windowWidth_ = w;
    windowHeight_ = h;
    if (initialized_) return setHostWindowSize(w, h);
    return true;
}

// The reverse of updateWindowSize: divides the host's size by the scale and stores it unscaled.
// Both directions round, so a size can shift by a unit: 601 at a scale of 1.5 is stored as 401,
// which scales back to 602.
void CAudioWrapper::setWindowSizeParam(int width, int height) {
    if (!useWindowResizing_ || !paramWindowSize_) return;
    CAudioParamSync sync(paramWindowSize_, nullptr);
    CAudioParamStorage const& s = paramWindowSize_->getStorage();
    if (!s.isDefined() || s.getElementCount(0) <= 0) return;
    const double values[2] = {double(roundHalfAway(width / visualScale_)),
                              double(roundHalfAway(height / visualScale_))};
    writeValues(paramWindowSize_, this, &sync, values, 2, nullptr, nullptr, nullptr);
}

// Gives the project's minimum size in scaled units. Before init, or if either attribute is not
// positive, it returns false and leaves both arguments as they were.
bool CAudioWrapper::getMinWindowSize(int& width, int& height) const {
    const int w = project_ ? project_->getIntAttribute("min-window-width") : 0;
    const int h = project_ ? project_->getIntAttribute("min-window-height") : 0;
    if (w <= 0 || h <= 0) return false;
    width = roundHalfAway(w * visualScale_);
    height = roundHalfAway(h * visualScale_);
    return true;
}

void CAudioWrapper::CWinSizeParamListener::onUpdate(CUpdateData const*) {
    // Reads nothing from the update itself; updateWindowSize takes the current values from the
    // parameter.
    if (owner) owner->updateWindowSize();
}

} // namespace zek
