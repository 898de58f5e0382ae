/*
 * Holds a subscription to one parameter and turns the messages arriving on it into a local
 * description and value store, from which reads and conversions are answered. attrParam opens the
 * subscription and onParamInfoChange fills in the description; until then reads give fallback
 * results and value writes do nothing. Element writes funnel through setElements, which clamps
 * them, tells the client and then hands the same change to onParamChange, so local and incoming
 * changes reach the store and the event by one path. A gesture runs as startParamChange, writes,
 * finishParamChange, because each write carries the undo id held at that moment.
 */
#include "CParamBridge.h"

#include <cmath>

#include "CAudioInterfaceClient.h"
#include "CErrorCode.h"
#include "CInputStream.h"
#include "CParamInterfaceConnector.h"
#include "Converters/CAudioParamConverter.h"
#include "UIParamNames.h"

#define SourcePath "UI/CParamBridge"

namespace zek {

CObject* CParamBridge::create() {
    return new CParamBridge;
}

void CParamBridge::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrParam, &CParamBridge::_attrParam);
    handlers.regEvent(names::EventReset, &CParamBridge::_onReset);
}

// Handlers are registered as static functions, so this one casts back to the bridge and calls the
// virtual attrParam, which lets a derived class override the behaviour without registering again.
long CParamBridge::_attrParam(CObject* object, CAttribute& value) {
    auto* self = static_cast<CParamBridge*>(object);
    if (long err = self->attrParam(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CParamBridge::_onReset(CObject* object, CAttributeMap& args) {
    auto* self = static_cast<CParamBridge*>(object);
    if (long err = self->onReset(args)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CParamBridge::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    return 0;
}

// Both ids are cleared even when the client does not resolve, so a second call asks nothing more
// of it.
void CParamBridge::releaseListeners() {
    if (CAudioInterfaceClient* client = interfaceClient_.get()) {
        if (listenId_ != -1) client->unlistenParam(listenId_);
        if (undoId_ != -1) client->removeUndoData(undoId_);
    }
    listenId_ = -1;
    undoId_ = -1;
    CObject::releaseListeners();
}

// The old subscription and its description go before the new name is looked at, so the old
// description is never applied to the new parameter. An empty name therefore just unsubscribes and
// succeeds, while a name without a resolving client is an error.
long CParamBridge::attrParam(CAttribute& value) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (listenId_ != -1) {
        if (client) client->unlistenParam(listenId_);
        listenId_ = -1;
        paramInfo_.reset();
    }
    CString const& name = value.getString();
    if (name.isEmpty()) return 0;
    if (!client) return ZEK_ERROR(0, SourcePath, getFullName(), "NULL pointer usage detected!");
    listenId_ = client->listenParam(name, this);
    return 0;
}

// The stream starts with a 32-bit flag. 0 means there is no description, and the stored values are
// emptied with it. Otherwise the description follows and is loaded into the existing object if
// there is one, so a pointer from getParamInfo stays the same across updates.
long CParamBridge::onParamInfoChange(CInputStream& stream) {
    int present = 0;
    if (long err = stream.readInt32(present)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!present) {
        paramInfo_.reset();
        storage_.clear();
        return 0;
    }
    if (!paramInfo_.get()) return CAudioParamInfo::createAndLoad(paramInfo_, stream);
    return paramInfo_->load(stream);
}

long CParamBridge::onParamChange(CAudioParamChangeData const& change) {
    CAudioParamInfo const* info = paramInfo_.get();
    // A change that comes before the description, or is packed in another layout, is dropped: its
    // flat value array could not be split into elements correctly.
    if (!info || !(change.layout == info->layout)) return 0;
    storage_.setElements(change);
    CAttributeMap args;
    args[CString(names::ArgGroup)] = change.group;
    args[CString(names::ArgElementOffset)] = change.first;
    args[CString(names::ArgElementCount)] = change.count;
    args[CString(names::ArgIsReplacing)] = change.truncate ? 1 : 0;
    // A failing listener is logged and not returned as an error, since the values are already
    // stored by then.
    logParamInterfaceError(sendEvent(CString(names::EventParamChange), args, false));
    return 0;
}

// --- Conversions ---

int CParamBridge::elementSize() const {
    // The fallback of 1 keeps the result above zero for callers that size buffers with it or take
    // a remainder by it.
    CAudioParamInfo const* info = paramInfo_.get();
    return info && info->layout.elementSize > 0 ? info->layout.elementSize : 1;
}

// Null stands for a missing description as well as a component outside the converter list, so the
// conversions need to test only this pointer before they dereference paramInfo_.
CAudioParamConverter const* CParamBridge::converter(int component) const {
    CAudioParamInfo const* info = paramInfo_.get();
    if (!info || component < 0 || component >= info->converters.count) return nullptr;
    return info->converters[component];
}

bool CParamBridge::isDiscrete(int component) const {
    auto const* c = converter(component);
    return c && c->isDiscrete();
}

double CParamBridge::convertAutomationToRealValue(double value, int component) const {
    auto const* c = converter(component);
    return c ? c->convertAutomationToReal(*paramInfo_, component, value) : 0.0;
}

double CParamBridge::convertRealToAutomationValue(double value, int component) const {
    auto const* c = converter(component);
    return c ? c->convertRealToAutomation(*paramInfo_, component, value) : 0.0;
}

double CParamBridge::convertAutomationToDisplayValue(double value, int component) const {
    auto const* c = converter(component);
    return c ? c->convertAutomationToDisplay(*paramInfo_, component, value) : 0.0;
}

// The stored data goes along because a real value can merely refer to an entry in it, like the
// number setStringValue gets from addString. A negative mode counts as 0.
CString CParamBridge::convertRealToStringValue(double value, int component, int mode) const {
    auto const* c = converter(component);
    return c ? c->convertRealToString(*paramInfo_, component, value, &storage_.getData(), mode < 0 ? 0 : mode)
             : CString();
}

CString CParamBridge::convertAutomationToStringValue(double value, int component, int mode) const {
    return convertRealToStringValue(convertAutomationToRealValue(value, component), component, mode);
}

// The success flag is passed as null, so callers cannot tell from the result that a text did not
// parse. setStringValue calls the converter directly and checks the flag.
double CParamBridge::convertStringToRealValue(CString const& text, int component) const {
    auto const* c = converter(component);
    return c ? c->convertStringToReal(*paramInfo_, component, text, nullptr) : 0.0;
}

// --- Reads ---

double CParamBridge::defaultComponent(int element, int component) const {
    CAudioParamInfo const* info = paramInfo_.get();
    if (double const* def = storage_.getDefElement(element); def && component < elementSize())
        return def[component];
    // No defaults listed: the component's minimum, else 0.
    if (info && component >= 0 && component < info->minValues.getCount()) return info->minValues[component];
    return 0.0;
}

int CParamBridge::getElementCount(int group) const {
    if (!paramInfo_.get()) return 0;
    return storage_.getElementCount(resolveGroup(group));
}

// Without a description, out stays as the caller passed it. An element past the end of the group
// reads as its default. Values lie flat, so with 3 components per element, component 1 of element
// 2 is at 2 * 3 + 1 = 7. The stride is the full element size even when fewer components fit into
// out.
void CParamBridge::getRealValue(int group, int element, CSubDouble& out) const {
    if (!paramInfo_.get()) return;
    group = resolveGroup(group);
    const int es = elementSize() < CSubDouble::Size ? elementSize() : CSubDouble::Size;
    double const* values = storage_.getGroupValues(group);
    const bool present = values && element >= 0 && element < storage_.getElementCount(group);
    for (int k = 0; k < es; ++k)
        out[k] = present ? values[(long)element * elementSize() + k] : defaultComponent(element, k);
}

void CParamBridge::getAutomationValue(int group, int element, CSubDouble& out) const {
    // Returning here leaves out untouched. Going on would overwrite its first component with 0,
    // which is what the conversion gives without a description.
    if (!paramInfo_.get()) return;
    getRealValue(group, element, out);
    const int es = elementSize() < CSubDouble::Size ? elementSize() : CSubDouble::Size;
    for (int k = 0; k < es; ++k)
        out[k] = convertRealToAutomationValue(out[k], k);
}

double CParamBridge::getDefRealValue(int element, int component) const {
    return paramInfo_.get() ? defaultComponent(element, component) : 0.0;
}

double CParamBridge::getDefAutomationValue(int element, int component) const {
    // Without a description the answer is 0.5, the middle of the 0..1 automation range, whereas
    // getDefRealValue gives 0.
    if (!paramInfo_.get()) return 0.5;
    return convertRealToAutomationValue(defaultComponent(element, component), component);
}

void CParamBridge::getStringValue(int group, int element, int component, CString& out, int mode) const {
    // Emptied first, so a bad component or a missing description cannot leave the caller's old
    // text in place.
    out = CString();
    if (!paramInfo_.get() || component < 0 || component >= elementSize() || component >= CSubDouble::Size) return;
    CSubDouble v;
    getRealValue(group, element, v);
    out = convertRealToStringValue(v[component], component, mode);
}

CParamBridge::RawData const* CParamBridge::getRawDataValue(int group, int element, int component) const {
    if (!paramInfo_.get() || component < 0 || component >= elementSize() || component >= CSubDouble::Size)
        return &CAudioParamData::EmptyRawData;
    CSubDouble v;
    getRealValue(group, element, v);
    // The component's value is an index into the raw data, held as a double. Rounding makes 2.9999
    // find entry 3, where a plain cast would give 2.
    return &storage_.getData().getRawData((int)std::lround(v[component]));
}

// --- Writes ---

double CParamBridge::clampComponent(double value, int component) const {
    // Needs a description, which setElements has checked. A component that lacks either limit
    // passes unclamped. The limits may be listed in descending order: with minimum 10 and maximum
    // -10, lo is -10 and hi is 10, so 15 becomes 10.
    CAudioParamInfo const* info = paramInfo_.get();
    if (component >= info->minValues.getCount() || component >= info->maxValues.getCount()) return value;
    const double m = info->minValues[component], M = info->maxValues[component];
    const double lo = m <= M ? m : M, hi = m <= M ? M : m;
    return value < lo ? lo : (value > hi ? hi : value);
}

// A write that starts past the end of the group is widened backwards so that no hole is left. With
// 3 stored elements, first 5 and count 2, start is 3 and total is 4: elements 3 and 4 get
// defaults, 5 and 6 the given values. The caller must have resolved the group already; negative
// arguments are refused.
void CParamBridge::setElements(int group, int first, int count, double const* values, bool replacing,
                               bool isLocalEcho) {
    if (!paramInfo_.get() || group < 0 || first < 0 || count < 0) return;
    // Records that a write was made since the flag was last cleared, even if clamping leaves the
    // stored value as it was.
    isChanged_ = true;
    const int es = elementSize();
    const int n = storage_.getElementCount(group);
    const int start = first <= n ? first : n;
    const int total = count + (first - start);
    CBuffer<double, 64> buffer;
    double* out = buffer.allocinit(total * es > 0 ? total * es : 1);
    int pos = 0;
    for (int e = start; e < first; ++e)
        for (int k = 0; k < es; ++k)
            out[pos++] = defaultComponent(e, k);
    // The values are packed element by element, so i % es is the component whose limits apply:
    // with es 2, values[5] belongs to component 1.
    for (int i = 0; i < count * es; ++i)
        out[pos++] = clampComponent(values[i], i % es);

    CAudioParamChangeData change;
    change.group = group;
    change.first = start;
    change.count = total;
    change.truncate = replacing;
    change.layout = storage_.getInfo();
    change.values = out;
    change.data = &storage_.getData();
    // undoId_ is -1 here when no gesture is open. The echo below does not depend on the client, so
    // the store and the listeners follow the write even if none resolves.
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->changeParam(listenId_, change, undoId_);
    if (isLocalEcho) onParamChange(change);
}

void CParamBridge::writeValues(int group, int first, int count, CSubDouble const* values, bool replacing,
                               bool automation) {
    if (!paramInfo_.get() || count <= 0) return;
    const int es = elementSize();
    CBuffer<double, 64> buffer;
    double* out = buffer.allocinit(count * es);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < es; ++k) {
            double v = k < CSubDouble::Size ? values[i][k] : 0.0;
            // Automation input is held to 0..1 before conversion, so 1.2 is converted as 1.0. The
            // real result is clamped once more in setElements.
            if (automation) v = convertAutomationToRealValue(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v), k);
            out[(long)i * es + k] = v;
        }
    setElements(resolveGroup(group), first, count, out, replacing, true);
}

void CParamBridge::setRealValue(int group, int element, CSubDouble const& value) {
    writeValues(group, element, 1, &value, false, false);
}

void CParamBridge::setAutomationValue(int group, int element, CSubDouble const& value) {
    writeValues(group, element, 1, &value, false, true);
}

void CParamBridge::setAutomationValues(int group, int first, int count, CSubDouble const* values,
                                       bool replacing) {
    writeValues(group, first, count, values, replacing, true);
}

// The whole element is read first so that writing it back keeps its other components. Data type 0
// parses the text, and text that does not parse changes nothing. Data type 1 stores the text and
// writes the number addString returns. Other types are left alone.
void CParamBridge::setStringValue(int group, int element, int component, CString const& text) {
    CAudioParamInfo const* info = paramInfo_.get();
    if (!info || component < 0 || component >= elementSize() || component >= CSubDouble::Size) return;
    group = resolveGroup(group);
    CSubDouble v;
    getRealValue(group, element, v);
    if (info->layout.dataType == 0) {
        bool ok = false;
        auto const* c = converter(component);
        if (!c) return;
        const double parsed = c->convertStringToReal(*info, component, text, &ok);
        if (!ok) return;
        v[component] = parsed;
    } else if (info->layout.dataType == 1) {
        v[component] = storage_.getData().addString(text);
    } else {
        return;
    }
    setElements(group, element, 1, v.v, false, true);
}

// Applies to data type 2 only. The bytes go into the stored data first, because the number
// moveRawData returns becomes the component's value, which getRawDataValue later uses as its
// index.
void CParamBridge::moveRawDataValue(int group, int element, int component, RawData& data) {
    CAudioParamInfo const* info = paramInfo_.get();
    if (!info || info->layout.dataType != 2 || component < 0 || component >= elementSize()) return;
    group = resolveGroup(group);
    CSubDouble v;
    getRealValue(group, element, v);
    v[component] = const_cast<CAudioParamData&>(storage_.getData()).moveRawData(data);
    setElements(group, element, 1, v.v, false, true);
}

// Unlike the setters, this uses the caller's undo id, leaves isChanged_ alone and makes no local
// echo, so the store follows only when a change arrives through onParamChange. An empty source is
// sent as count 0 with null values. A single-group parameter has no other group to copy to.
void CParamBridge::copyGroupToGroup(int source, int target, int undoId) {
    if (!paramInfo_.get() || isSingleGroup()) return;
    CAudioParamChangeData change;
    change.group = target;
    change.first = 0;
    change.count = storage_.getElementCount(source);
    change.truncate = true;
    change.layout = storage_.getInfo();
    change.values = change.count > 0 ? storage_.getGroupValues(source) : nullptr;
    change.data = &storage_.getData();
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->changeParam(listenId_, change, undoId);
}

CString CParamBridge::groupName(int group) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    // Without a client the name is the 1-based number, so group 0 reads as "1".
    return client ? client->getGroupName(group) : CString::itos(group + 1);
}

// With an undo id from the caller, no undo wanted or no description, the reset is just passed on
// and nothing is submitted. Otherwise it runs under the open entry or a newly created one, which
// is submitted straight away. A group of -1 is kept even for a single-group parameter and stays
// out of the entry's name.
void CParamBridge::resetParam(int group, int element, int undoId, bool createUndo, bool useFirstElement) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!client) return;
    if (group != -1 && isSingleGroup()) group = 0;
    if (undoId != -1 || !createUndo || !paramInfo_.get()) {
        client->resetParam(listenId_, group, element, undoId, useFirstElement);
        return;
    }
    int entry = undoId_;
    if (entry == -1) {
        CString name = paramInfo_->visualName + " reset";
        if (group != -1 && !isSingleGroup()) name += CString(" (") + groupName(group) + ")";
        entry = client->createUndoData(name, false, -1);
    } else {
        isChanged_ = true;
    }
    client->resetParam(listenId_, group, element, entry, useFirstElement);
    client->submitUndoData(entry, CString());
    // The open gesture's entry has just been submitted, so its id is dropped; otherwise
    // finishParamChange would submit it a second time.
    if (entry == undoId_) undoId_ = -1;
}

// Absent arguments count as 0, so a bare event resets element 0 of group 0 without an undo entry.
// An undo id that is not a number becomes -1, the same as no id, and is not mistaken for entry 0.
long CParamBridge::onReset(CAttributeMap& args) {
    if (!paramInfo_.get()) return 0;
    auto intArg = [&args](char const* name) {
        auto it = args.find(CString(name));
        return it == args.end() ? 0 : it->value.getInt(0);
    };
    int undoId = -1;
    if (auto it = args.find(CString(names::ArgUndoId)); it != args.end()) {
        bool ok = false;
        const int parsed = it->value.getString().getInt(-1, &ok);
        undoId = ok ? parsed : -1;
    }
    resetParam(intArg(names::ArgGroup), intArg(names::ArgElement), undoId, intArg(names::ArgDoCreateUndo) != 0,
               intArg(names::ArgUseFirstElement) != 0);
    return 0;
}

// --- Undo framing ---

void CParamBridge::startParamChange(int group, bool combine, int combineId, CArray<int, 32> const* groups) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!paramInfo_.get() || !client) return;
    // An entry left from an unfinished gesture is removed, so the bridge holds one at most.
    if (undoId_ != -1) client->removeUndoData(undoId_);
    CString name = paramInfo_->visualName + " change";
    if (!isSingleGroup()) {
        CString text;
        if (groups && groups->getCount() > 0) {
            // If the client calls groups 0 and 1 Left and Right, the entry for a parameter shown
            // as Gain is named "Gain change (Left, Right)".
            for (int i = 0; i < groups->getCount(); ++i) {
                if (i > 0) text += ", ";
                text += groupName((*groups)[i]);
            }
        } else {
            text = groupName(group);
        }
        name += CString(" (") + text + ")";
    }
    undoId_ = client->createUndoData(name, combine, combineId);
    isChanged_ = false;
}

// Does nothing when no entry is held, for instance after resetParam has submitted it. isChanged_
// stays as it is, so callers can still ask afterwards whether the gesture wrote anything.
void CParamBridge::finishParamChange() {
    if (undoId_ == -1) return;
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->submitUndoData(undoId_, CString());
    undoId_ = -1;
}

// Passing -1 lets go of the id without submitting or removing the entry, and works even without a
// description. Other ids are ignored until there is one.
void CParamBridge::setUndoDataId(int id) {
    if (id == -1) {
        undoId_ = -1;
        return;
    }
    if (!paramInfo_.get()) return;
    // Bridges of one parameter in one gesture share the entry: keep it then.
    if (undoId_ != -1 && undoId_ != id)
        if (CAudioInterfaceClient* client = interfaceClient_.get()) client->removeUndoData(undoId_);
    undoId_ = id;
    isChanged_ = false;
}

} // namespace zek
