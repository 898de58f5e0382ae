#pragma once
#include <cstdint>

#include "CString.h"
#include "ZekClock.h"

namespace zek::platform {
class ProgramWatch;
}

namespace zek {

// Tick count of the monotonic clock; ticks scale to nanoseconds by
// CSystem::PerfCounter.
using TClock = std::uint64_t;

// The current tick count.
inline TClock getCurrentClock() {
    return platform::clockTicks();
}

// System services: the error consumers, the clock helpers, the module's location,
// folder and file queries and changes, folder listing with name masks, UUID text
// and web addresses. All static; any thread (the identity strings and the module
// path are written only at start-up).
class CSystem {
public:
    // An item of a folder listing.
    struct CFolderElement {
        CString fullPath; // the listed folder's path, ending in '/', and the name
        CString name;
        bool isFolder = false;
    };

    // Path of the plug-in bundle, set at start-up; empty before.
    static CString AppModuleName;
    // The folder holding the bundle, ending in '/', set once by initModuleName.
    static CString AppModulePath;
    // Identity strings: maker, group, format and product names.
    static CString AppVendor;
    static CString AppGroup;
    static CString AppFormat;
    static CString AppName;
    // The author named in the usage text of the framework's tools; empty unless set.
    static CString AppAuthor;

    // Timebase of TClock: ticks x numerator / denominator = nanoseconds.
    struct TPerfCounter {
        double numerator;
        double denominator;
    };

    // Tick count taken at the very start of static initialisation.
    static TClock AppInitClock;
    static TPerfCounter PerfCounter;
    // Whether echoErrorCodeInfo composes the error-window text.
    static bool IsErrorWindowEnabled;

    // Seconds since start; a start in the future gives a huge positive number.
    static double getClockDiffSec(TClock const& start);

    // The consumers below free the record of code; the caller's variable keeps
    // its value and must not be used again.
    // Logs every line and composes the error window (shown nowhere here).
    static void echoErrorCodeInfo(long& code);
    // Prints the lines to the standard output when line 0 has text.
    static void printErrorCodeInfo(long& code);
    // Every line followed by "\n"; empty for 0.
    static CString getErrorCodeInfo(long& code);
    // Shows nothing in this product.
    static void showErrorMessage(CString const& title, CString const& message, CString const& details);

    // --- Module and processors (CSystemServices.cpp) ---
    // Sets AppModulePath from AppModuleName when it is still empty and the name
    // holds a '/'; otherwise nothing.
    static void initModuleName();
    static int getProcessorCount();
    // Path of the loaded file (executable or shared object) holding address; null
    // means the framework's own code. Empty when the system cannot tell.
    static CString getModuleFileName(void const* address = nullptr);
    // The bundle folder of a module file inside "<bundle>/Contents/<arch>/",
    // else the file itself; what AppModuleName holds.
    static CString getBundlePath(CString const& moduleFile);

    // --- Paths, folders and files: false on any failure, nothing reported ---
    // The working folder ending in '/'; empty when the system cannot tell.
    static CString getCurrentFolder();
    // Absolute path with backslashes turned into '/' and "/./" and "/../" resolved.
    static CString getFullFileName(CString const& name);
    // Both true for an empty name.
    static bool isFileNameExists(CString const& name);
    static bool isFolderExists(CString const& name);
    // By modification time in whole seconds; true when either cannot be examined.
    static bool isFile1OlderThanFile2(CString const& a, CString const& b);
    // Creates every missing folder along the path (mode 0755).
    static bool createFolder(CString const& path);
    static bool deleteFolder(CString const& path);
    static bool deleteFile(CString const& path);
    static bool renameFile(CString const& from, CString const& to);
    // Appends the matching entries of a folder (and, with recurse, its
    // sub-folders) to out in reading order; names starting with '.' are skipped.
    // Returns an error code when a folder cannot be opened.
    static long collectFiles(CString const& folder, bool recurse, bool includeFolders,
                             CStructArray<CFolderElement, 32>& out,
                             CStructArray<CString, 32> const& includeMasks,
                             CStructArray<CString, 32> const& excludeMasks);
    // The name, lower-cased, matches no exclude mask and (when there are any)
    // some include mask. Masks are used as given, so are written in lower case.
    static bool isFileNameMatching(CString const& name, CStructArray<CString, 32> const& includeMasks,
                                   CStructArray<CString, 32> const& excludeMasks);

    // --- Preferences and cache folders (no trailing '/') ---
    // The user's, which the framework writes; false when there is no home.
    static bool getUserPreferencesFolder(CString& path);
    // The user's cache folder (XDG); false when there is no home.
    static bool getUserCacheFolder(CString& path);
    // The machine's, only ever read.
    static bool getMachinePreferencesFolder(CString& path);

    // --- UUID text ---
    // Parses the 8-4-4-4-12 hexadecimal form into 16 bytes (zeroed first).
    static bool convertStringToUUID(CString const& text, void* out);
    // The 16 bytes in that form, upper-case.
    static CString convertUUIDToString(void const* uuid);

    // --- Web addresses ---
    // Opens an http:, https: or mailto: address with the desktop's opener,
    // started without a shell; false when refused or not started.
    static bool openWebAddress(CString const& address);

    // --- Message boxes ---
    // Both run "zenity", else "kdialog", by argument list without a shell. Where
    // neither can show anything (no display, no program) the title and text go to
    // the log. Never called on the audio thread: starting a process may block.
    // A notice at caution or note level; returns at once, never waits for the user.
    static void showMessage(CString const& title, CString const& text, bool caution);
    // A question with two buttons (empty labels keep the program's own); true
    // when the default button was chosen. It waits for the answer, so it asks only
    // off the host's UI thread: there it logs and answers false, the safe default,
    // as it does when nothing can be shown or the program fails.
    static bool showConfirmation(CString const& title, CString const& text, CString const& defaultButton,
                                 CString const& alternateButton);
    // The same question through a given dialog program (the path of one that takes
    // zenity's arguments, else kdialog's), as the one that showed a dialog asks on;
    // a watch lets another thread end it (no answer: false).
    static bool showConfirmation(CString const& program, bool isZenity, CString const& title,
                                 CString const& text, CString const& defaultButton,
                                 CString const& alternateButton, platform::ProgramWatch* watch = nullptr);
    // The host's UI thread: the thread that started the application. Only
    // start-up sets it; a process that never started one has none.
    static void setUIThread();
    static bool isUIThread();
};

} // namespace zek
