/*
 * Keeps the view's title in step with a borrowed list of routing labels. The list's values-changed
 * event arrives here as the audio-routing event, whose static handler casts the object back and
 * calls the virtual onAudioRoutingChange. That method rebuilds the whole title from the list on
 * each call, so no earlier text has to be tracked.
 */
#include "CGroupLabel.h"

#include "CErrorCode.h"
#include "ControlNames.h"
#include "ListNames.h"

#define SourcePath "UI/Controls/CGroupLabel"

namespace zek {

CObject* CGroupLabel::create() {
    return new CGroupLabel;
}

void CGroupLabel::registerHandlers(CObjectHandlers& handlers) {
    CTextViewAutoScroll::registerHandlers(handlers);
    handlers.regEvent(CString(names::EventAudioRoutingChange), &_onAudioRoutingChange);
}

long CGroupLabel::_onAudioRoutingChange(CObject* object) {
    auto* self = static_cast<CGroupLabel*>(object);
    if (long err = self->onAudioRoutingChange()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

CGroupLabel::~CGroupLabel() = default;

long CGroupLabel::initChilds() {
    if (long err = CTextViewAutoScroll::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    routingLabels.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                               CString(names::AttrAudioRoutingLabels));
    routingLabels.listen(CString(names::EventValuesChanged), CString(names::EventAudioRoutingChange));
    // Fills the title once at start, since the listener above only reacts to later changes.
    if (long err = onAudioRoutingChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CGroupLabel::onAudioRoutingChange() {
    CValueList* list = routingLabels.get();
    if (!list) return 0;
    CStringList const& labels = list->getValues(false);
    // The placeholder goes in only for an empty list, where the loop below adds nothing to it.
    CString text(labels.getCount() ? CString() : CString(names::GroupLabelNoChannels));
    for (int i = 0; i < labels.getCount(); ++i) {
        // The separator goes before each label but the first: A, B and C give "A, B, C", and a
        // lone A stays "A".
        if (i) text += names::GroupLabelSeparator;
        // Routing labels are mark-up, with the names in them escaped by the list.
        text += labels[i];
    }
    // Channel labels are the user's: no brace in them is a reference.
    if (long err = setAttributeLiteral(CString(names::AttrTitle), text, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
