/*
 * Opens the web address of an attribute in the user's browser and reports failures without
 * returning an error to the sender of the event. onOpenURL has encodeAddress check the scheme and
 * escape the text, then passes the result to the system. A refusal goes to the log alone, while a
 * failed start is also shown by tellUser.
 */
#include "CURLOpener.h"

#include <climits>
#include <cstring>
#include <strings.h>

#include "CErrorCode.h"
#include "CSystem.h"
#include "CView.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekSystem.h"

namespace zek {

namespace {

// What RFC 3986 allows in an address besides letters and digits; '%' stays, so
// escapes already in the address are kept.
bool isAddressChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The test of c is needed because strchr also finds the terminating zero of the list.
    return c && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
}

constexpr char MessageTitle[] = "Web browser";
constexpr char NoOpenerProgram[] =
    "No web page can be opened: xdg-open is not installed (it comes with the package xdg-utils).";

} // namespace

CObject* CURLOpener::create() {
    return new CURLOpener;
}

void CURLOpener::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventOpenURL, &_onOpenURL);
}

long CURLOpener::_onOpenURL(CObject* o) {
    if (long err = static_cast<CURLOpener*>(o)->onOpenURL()) return ZEK_PASS_ERROR(err, "UI/CURLOpener");
    return 0;
}

bool CURLOpener::encodeAddress(CString const& url, CString& encoded) {
    // Must stay alive for the whole method, as text points into its bytes.
    const CString::ByteBuffer utf8 = url.convertToUTF8();
    char const* text = reinterpret_cast<char const*>(utf8.data);
    bool isWeb = false;
    for (char const* scheme : {"http://", "https://"}) {
        const std::size_t n = std::strlen(scheme);
        if (strncasecmp(text, scheme, n) == 0 && text[n] != 0) isWeb = true;
    }
    if (!isWeb) return false;
    static constexpr char Hex[] = "0123456789ABCDEF";
    CString out;
    for (auto const* p = reinterpret_cast<unsigned char const*>(text); *p; ++p) {
        if (isAddressChar(*p)) {
            out += char(*p);
        } else {
            // The high four bits come first: a blank, 0x20, gives "%20", and a two-byte character
            // such as C3 A9 gives "%C3%A9".
            const char escape[4] = {'%', Hex[*p >> 4], Hex[*p & 15], 0};
            out += escape;
        }
    }
    encoded = out;
    return true;
}

long CURLOpener::onOpenURL() {
    CString const& url = getStringAttribute(names::AttrURL);
    CString address;
    if (!encodeAddress(url, address)) {
        CString line("Web address refused (only http and https are opened): ");
        line += url;
        writeToLogNamed(line);
        return 0;
    }
    if (!CSystem::openWebAddress(address)) {
        CString line("Unable to open web address: ");
        line += address;
        writeToLogNamed(line);
        char path[PATH_MAX];
        // The failure is looked into only now, to tell a missing program from one that did not
        // start.
        tellUser(platform::findProgram("xdg-open", path, sizeof(path))
                     ? "The web page could not be opened: xdg-open did not start."
                     : NoOpenerProgram);
    }
    return 0;
}

void CURLOpener::tellUser(char const* message) {
    // Said in the error window of the window that holds the opener, as file dialogs say it.
    CView* window = nullptr;
    // Climbs to the nearest ancestor that is a view and takes its root view, or that view itself
    // when it has no root.
    for (CObject* o = getParent(); o && !window; o = o->getParent())
        if (auto* view = dynamic_cast<CView*>(o)) window = view->getRootCView() ? view->getRootCView() : view;
    // Without a view, or with one that names no error window, the system's own message box is
    // used.
    if (window && !window->getStringAttribute(names::AttrWinErrorMessageTag).isEmpty())
        window->showError(message, MessageTitle, true);
    else
        CSystem::showMessage(MessageTitle, message, true);
}

} // namespace zek
