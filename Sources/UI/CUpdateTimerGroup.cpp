/*
 * Ticks a set of update timers from one system timer and stays correct when a tick removes timers,
 * starts another pass or releases the group itself. Each pass works through its own copy of the
 * list, and the running passes are chained from pass_ so that removal and release can reach them.
 */
#include "CUpdateTimerGroup.h"

#include "CUpdateTimer.h"
#include "WindowNames.h"

namespace zek {

CObject* CUpdateTimerGroup::create() {
    return new CUpdateTimerGroup;
}

void CUpdateTimerGroup::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventSystemTimerTick, &CUpdateTimerGroup::_onSystemTimerTick);
}

long CUpdateTimerGroup::_onSystemTimerTick(CObject* object) {
    // The group may be gone when the pass returns: no location naming it here.
    if (long err = static_cast<CUpdateTimerGroup*>(object)->onSystemTimerTick())
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimerGroup");
    return 0;
}

long CUpdateTimerGroup::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CUpdateTimerGroup", getFullName());
    CAttributeMap attrs;
    // The group counts in milliseconds and the system timer in seconds: 40 becomes 0.04.
    attrs[names::AttrInterval] = getIntAttribute(names::AttrInterval) * 0.001;
    const CString tag(getStringAttribute(names::AttrTimerTag));
    CObject* timer = nullptr;
    if (long err = createChild(timer, tag, names::NameSystemTimer, false, &attrs, nullptr))
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimerGroup", getFullName());
    systemTimer_.bindRequired(this, names::PathSystemTimer, CString::EmptyString, nullptr, CString::EmptyString);
    systemTimer_.listen(names::EventTick, names::EventSystemTimerTick);
    return 0;
}

long CUpdateTimerGroup::addUpdateTimer(CUpdateTimer* timer) {
    int at = 0;
    // The strict comparison stops at an equal order: adding order 2 to 1, 2, 3 puts the new timer
    // at index 1.
    while (at < timers_.count && timers_[at]->getOrder() < timer->getOrder())
        ++at;
    timers_.insert(at) = timer;
    return 0;
}

void CUpdateTimerGroup::removeUpdateTimer(CUpdateTimer* timer) {
    timers_.remove(timer);
    // Running passes hold plain pointers, so a removed timer must leave the nested ones too, or a
    // later step would tick it after its release.
    for (CPass* pass = pass_; pass; pass = pass->outer)
        pass->timers.remove(timer);
}

long CUpdateTimerGroup::onSystemTimerTick() {
    if (timers_.isEmpty()) return 0;
    CPass pass;
    // Copied back to front, so taking from the end gives the lowest order first.
    for (int i = timers_.count - 1; i >= 0; --i)
        pass.timers.add(timers_[i]);
    pass.outer = pass_;
    pass_ = &pass;
    while (!pass.timers.isEmpty()) {
        CUpdateTimer* timer = pass.timers.last();
        // Taken out before its tick, so a nested pass or a removal finds this pass consistent.
        pass.timers.erase(pass.timers.count - 1);
        // A tick may release the timer, or the group with it: then nothing of the
        // group is touched any more.
        const long err = timer->tick();
        // Only the local pass may be read here; even the error is returned without a location,
        // since getFullName would read the released group.
        if (pass.isGroupGone) return err;
        if (err) {
            // The pass is about to leave the stack, so pass_ must stop pointing to it on this way
            // out too.
            pass_ = pass.outer;
            return ZEK_PASS_ERROR(err, "UI/CUpdateTimerGroup", getFullName());
        }
    }
    pass_ = pass.outer;
    return 0;
}

void CUpdateTimerGroup::releaseListeners() {
    for (CPass* pass = pass_; pass; pass = pass->outer) {
        pass->timers.clear();
        pass->isGroupGone = true;
    }
    pass_ = nullptr;
    CObject::releaseListeners();
}

} // namespace zek
