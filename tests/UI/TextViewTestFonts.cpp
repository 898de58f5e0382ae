// The text fixtures' fonts for the text view tests, whose view headers cannot
// share a translation unit with the resource names.
#include "UI/TextTestSupport.h"

namespace zek::test {

void enterTextViewFonts() {
    enterTextResources();
    if (CObject::Creators.findNode(CString(TagTestFont))) return;
    static CObjectHandlers fontTable;
    CObject::registerHandlers(fontTable);
    EXPECT_EQ(0, CObject::registerCreator(TagTestFont, &CFontObject::create, &fontTable));
}

} // namespace zek::test
