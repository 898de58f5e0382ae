#pragma once
#include "CDynList.h"

namespace zek {

// The version history as rich text ("ui:dynlist-whats-new"): for each "whatsnew*"
// child of the shared root, newest first, a bold "Version <version>, <date>"
// heading and one marked line per change note ("p" children whose "content"
// children carry the note in "value"). Holds nothing. UI thread only.
class CDynListWhatsNew : public CDynListObject {
public:
    static CObject* create();

    void generateList(int listId, CStringList& items) override;
};

} // namespace zek
