/*
 * Translates between the host's automation values and the real values of parameter elements, in
 * both directions. A host write enters through setAutomationValueFromHost, which converts it and
 * writes the element; a change made elsewhere arrives in onUpdate, where updateAutomationValue
 * reads the element back and queues a report. Both directions compare with automationValue_ and
 * stop when nothing changed. init has to find the parameter first; without one, the conversions
 * return neutral values.
 */
#include "CAudioExtParam.h"

#include <cmath>
#include <iterator>

#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "Converters/CAudioParamConverter.h"

namespace zek {

namespace {
#define ZEK_EXTPARAM_SOURCE "Audio/CAudioExtParam"
// Read-out form the host shows.
constexpr int HostReadoutForm = CAudioParamConverter::FormShort;

// Null without an info or a converter; the callers then fall back to a neutral result or do
// nothing.
CAudioParamConverter const* firstConverter(CAudioParamInfo const* info) {
    return info && info->converters.getCount() > 0 ? info->converters[0].get() : nullptr;
}
} // namespace

CObject* CAudioExtParam::create() {
    return new CAudioExtParam;
}

CAudioExtParam::~CAudioExtParam() {
    setUpdateNotifier(nullptr, nullptr);
}

long CAudioExtParam::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, ZEK_EXTPARAM_SOURCE, getFullName());
    automationValue_ = 0.0;
    hostBridge_ = nullptr;
    cptr<CAudioParamCollector*> collector;
    if (long err = findObjectByAttr(collector, CString("param-collector"), true))
        return ZEK_PASS_ERROR(err, ZEK_EXTPARAM_SOURCE, getFullName());
    collector_ = collector.get();
    extName_ = getStringAttribute(CString("ext-name"));
    if (extName_.isEmpty() || extName_.getLength() > MaxNameLength)
        return ZEK_ERROR(
            0, ZEK_EXTPARAM_SOURCE, getFullName(),
            "@zekstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too "
            "long",
            extName_);
    elementIndex_ = getIntAttribute(CString("element-index"));
    group_ = getIntAttribute(CString("group"));
    param_ = &collector_->getParam(getStringAttribute(CString("param-name")));
    // Subscribed before the first read below, so a change between the two is not missed.
    setUpdateNotifier(collector_, param_);
    CAudioParamSync sync(param_, nullptr);
    // The bridge is still null here, so this only fills automationValue_ and reports nothing to
    // the host.
    updateAutomationValue(sync);
    return 0;
}

void CAudioExtParam::releaseListeners() {
    setUpdateNotifier(nullptr, nullptr);
    CObject::releaseListeners();
}

double CAudioExtParam::defaultRealOf(int element) const {
    double const* def = param_->getStorage().getDefElement(element);
    return def ? def[0] : 0.0;
}

void CAudioExtParam::setAutomationValueFromHost(double value) {
    if (!param_) return;
    CAudioParamSync sync(param_, nullptr);
    // Compared under the lock and exactly: a host that repeats its value causes no write and no
    // update.
    if (value == automationValue_) return;
    automationValue_ = value;
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    if (!cvt) return;
    const double real = cvt->convertAutomationToReal(*info, 0, value);
    CAudioParamStorage const& storage = param_->getStorage();
    // Stays 0 for an undefined parameter or a group that does not exist yet, so the write then
    // starts at element 0.
    int count = 0;
    if (storage.isDefined() && group_ < storage.getGroupCount() && storage.getElementCount(group_) > 0)
        count = storage.getElementCount(group_);
    CAudioParamChangeData change;
    change.group = group_;
    change.source = this;
    change.layout = storage.getInfo();
    change.data = &storage.getData();
    CBuffer<double, 64> values;
    // Equality belongs here too: with 3 elements present, element 3 is the next one and is
    // appended without a gap.
    if (count >= elementIndex_) {
        change.first = elementIndex_;
        change.count = 1;
        values.allocinit(1);
        values.data[0] = real;
    } else {
        // The group grows up to the target element; the gap takes the defaults.
        change.first = count;
        // For element 5 in a group of 3, first is 3 and count is 5 - 3 + 1 = 3: the values are the
        // defaults of elements 3 and 4, then the host's value.
        change.count = elementIndex_ - count + 1;
        values.allocinit(change.count);
        for (int e = count; e < elementIndex_; ++e)
            values.data[e - count] = defaultRealOf(e);
        values.data[change.count - 1] = real;
    }
    // The change only points into the local buffer, so it must be applied while values is in
    // scope.
    change.values = values.data;
    param_->setElements(change, &sync, CAudioParamDist{});
}

// The middle of the range, 0.5, stands in where there is no parameter or converter to ask.
double CAudioExtParam::getDefAutomationValue() {
    if (!param_) return 0.5;
    CAudioParamSync sync(param_, nullptr);
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    if (!cvt) return 0.5;
    return cvt->convertRealToAutomation(*info, 0, defaultRealOf(elementIndex_));
}

CString CAudioExtParam::getLabel() const {
    CAudioParamConverter const* cvt = param_ ? firstConverter(param_->getInfo()) : nullptr;
    return cvt ? cvt->getLabel() : CString();
}

CString CAudioExtParam::getParameterReadoutVal(double value) {
    if (!param_) return CString();
    CAudioParamSync sync(param_, nullptr);
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    if (!cvt) return CString();
    // Converts the value passed in, not the current one, so the host can ask for the text of any
    // position without moving the parameter.
    const double real = cvt->convertAutomationToReal(*info, 0, value);
    return cvt->convertRealToString(*info, 0, real, &param_->getStorage().getData(), HostReadoutForm);
}

bool CAudioExtParam::parseAutomationValue(CString const& text, double& value) {
    if (!param_) return false;
    CAudioParamSync sync(param_, nullptr);
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    if (!cvt) return false;
    bool ok = false;
    const double real = cvt->convertStringToReal(*info, 0, text, &ok);
    // Infinity and NaN count as failures even when the converter accepted the text, so they never
    // become an automation value.
    if (!ok || !std::isfinite(real)) return false;
    value = cvt->convertRealToAutomation(*info, 0, real);
    return true;
}

// Falls back in steps: the parsed value, then the element's default, then 0.5. The parse has
// released its own lock by the time the default is read.
double CAudioExtParam::getAutomationValueFromString(CString const& text) {
    double value = 0.5;
    if (parseAutomationValue(text, value)) return value;
    if (!param_) return 0.5;
    CAudioParamSync sync(param_, nullptr);
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    return cvt ? cvt->convertRealToAutomation(*info, 0, defaultRealOf(elementIndex_)) : 0.5;
}

void CAudioExtParam::onUpdate(CUpdateData const* data) {
    auto const* update = static_cast<CAudioParamUpdateData const*>(data);
    if (!update || !update->change || !update->sync) return;
    CAudioParamChangeData const& change = *update->change;
    // A defining change skips these checks, whoever sent it, and always causes a fresh read.
    // Otherwise the range must reach the element: for element 4, first 2 with count 2 covers 2 and
    // 3 and is ignored, while count 3, or the same change with truncate set, passes.
    if (change.group != CAudioParamChangeData::DefiningGroup) {
        // A truncating change (an undo restoring a shorter group) also changes every
        // element after its end: they fall back to their defaults.
        if (update->sender == this || change.group != group_ || change.first > elementIndex_ ||
            (!change.truncate && change.first + change.count <= elementIndex_))
            return;
    }
    updateAutomationValue(*update->sync);
}

void CAudioExtParam::updateAutomationValue(CAudioParamSync& sync) {
    if (!param_) return;
    CAudioParamInfo const* info = param_->getInfo();
    CAudioParamConverter const* cvt = firstConverter(info);
    if (!cvt) return;
    CAudioParamStorage const& storage = param_->getStorage();
    // An undefined parameter is read as 0.0 and still converted, so the slot gets a value in
    // automation terms.
    const double real = storage.isDefined() ? storage.getElementValue(group_, elementIndex_, 0.0) : 0.0;
    const double a = cvt->convertRealToAutomation(*info, 0, real);
    if (a == automationValue_) return;
    // Stored before the bridge is checked, so getAutomationValue is current even while no host is
    // attached.
    automationValue_ = a;
    if (!hostBridge_) return;
    sync.addAutomationItem(hostBridge_, hostIndex_, a);
}

CObject* CAudioExtParamList::create() {
    return new CAudioExtParamList;
}

long CAudioExtParamList::performAddChild(CObject* child) {
    // The base goes first, so a child it refuses is never listed. Children of other types join the
    // tree but get no place among the host parameters.
    if (long err = CObject::performAddChild(child)) return err;
    if (auto* param = dynamic_cast<CAudioExtParam*>(child)) params_.add(param);
    return 0;
}

void CAudioExtParamList::removeChild(CObject* child) {
    // Unlisted before the base lets go of the child, so the array never holds a pointer the tree
    // has already dropped. Later entries move down one place.
    for (int i = 0; i < params_.getCount(); ++i)
        if (params_[i] == child) {
            params_.erase(i);
            break;
        }
    CObject::removeChild(child);
}

long registerAudioExtParamClasses() {
    struct Row {
        char const* tag;
        CObject* (*create)();
    };
    static const Row rows[] = {
        {"audio:ext-param", &CAudioExtParam::create},
        {"audio:ext-param-list", &CAudioExtParamList::create},
    };
    // One table per row, static because the registry is handed its address.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Skips a tag already present, so a call after a partial failure goes on with the rows
        // still open.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        CObject::registerHandlers(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, ZEK_EXTPARAM_SOURCE);
    }
    return 0;
}

} // namespace zek
