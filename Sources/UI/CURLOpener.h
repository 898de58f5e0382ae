#pragma once
#include "CObject.h"

namespace zek {

// Shows the web address of its "url" attribute in the user's browser on
// "open-url" ("ui:url-opener"). The address is handed to the desktop's opener as
// one argument, never through a shell, and not waited for; only http and https
// addresses are opened.
//
// Owned by its parent in the tree; UI thread only.
class CURLOpener : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Always 0: a refused address is written to the log; one the desktop cannot open is
    // also told to the user, naming the opener to install where it is missing.
    virtual long onOpenURL();

    // The address as it goes to the opener: blanks, controls, non-ASCII characters
    // (as their UTF-8 bytes) and the characters an address may not hold become
    // percent escapes. False for an address that is not http or https.
    static bool encodeAddress(CString const& url, CString& encoded);

private:
    void tellUser(char const* message);
    static long _onOpenURL(CObject* object);
};

} // namespace zek
