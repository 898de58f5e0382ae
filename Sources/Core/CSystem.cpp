/*
 * Measures elapsed time and passes error records on to the log, the standard output or the caller
 * as text. The three error functions look up the record of a nonzero code, use its lines and then
 * free it, so a code can go through just one of them.
 */
#include "CSystem.h"

#include "CErrorCode.h"

namespace zek {

// A constant initialiser, so no later start-up code resets the value that initAppClock stores.
TClock CSystem::AppInitClock = 0;
CSystem::TPerfCounter CSystem::PerfCounter = {platform::ClockNumerator, platform::ClockDenominator};
bool CSystem::IsErrorWindowEnabled = true;

namespace {

// The clock's zero point is taken before any other static object is built.
__attribute__((constructor(101))) void initAppClock() {
    CSystem::AppInitClock = platform::clockTicks();
}

} // namespace

double CSystem::getClockDiffSec(TClock const& start) {
    const TClock ticks = platform::clockTicks() - start;
    // Ticks become nanoseconds, then seconds: at a ratio of 1, 2500000000 ticks give 2.5.
    return double(ticks) * PerfCounter.numerator / PerfCounter.denominator * 1e-9;
}

void CSystem::echoErrorCodeInfo(long& code) {
    CString details;
    if (code) {
        CErrorCodeInfo const* info = CErrorCodeInfo::fromCode(code);
        info->echoLines();
        // The text is taken out before freeErrorCode ends the record that info points to.
        if (IsErrorWindowEnabled && info->lines.count > 0) details = info->getLines();
        freeErrorCode(code);
    } else if (IsErrorWindowEnabled) {
        details = "<no details>";
    }
    if (IsErrorWindowEnabled)
        showErrorMessage("Zekoran Application Message",
                         "An issue has happened in the application. If it persists, please contact Zekoran "
                         "support: copy the details below to the clipboard by selecting them and pressing "
                         "Ctrl+Insert, write an e-mail to support@zekoran.com and paste them into it with "
                         "Shift+Insert.",
                         details);
}

void CSystem::printErrorCodeInfo(long& code) {
    if (!code) return;
    CErrorCodeInfo const* info = CErrorCodeInfo::fromCode(code);
    // An empty first line suppresses the output, but the record is still freed.
    if (info->lines.count > 0 && !info->lines[0].isEmpty()) info->printLines();
    freeErrorCode(code);
}

CString CSystem::getErrorCodeInfo(long& code) {
    if (!code) return CString();
    CString text = CErrorCodeInfo::fromCode(code)->getLines();
    freeErrorCode(code);
    return text;
}

void CSystem::showErrorMessage(CString const&, CString const&, CString const&) {}

} // namespace zek
