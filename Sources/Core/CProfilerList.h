#pragma once
#include "CMap.h"
#include "CString.h"

namespace zek {

class CFileReader;

// Stable integer ids for profiler names, kept in a list file shared between runs
// and programs: one line per name, "<id>;<name>", UTF-8. load reads the list
// under the file's whole-file lock and, for a non-negative wait, keeps the file
// open and locked until store writes the list back into it. Owns the held file.
// Used by one thread; other processes are excluded by the file lock.
class CProfilerList : public CCheckedObject {
public:
    // The list file; empty (the default) means "profiler.lst" in the user's
    // data folder ($XDG_DATA_HOME, else ~/.local/share), created when missing.
    static CString ListFileName;
    static constexpr char const* DefaultFileName = "profiler.lst";

    int lastId = -1;                    // highest id in use
    CFileReader* file = nullptr;        // held open and locked between load and store
    CMap<int, CString const*> idToName; // points at the keys of nameToId
    CMap<CString, int> nameToId;

    CProfilerList() = default;
    CProfilerList(CProfilerList const&) = delete;
    CProfilerList& operator=(CProfilerList const&) = delete;
    ~CProfilerList();

    // The file load and store use: ListFileName, or the default location.
    static CString getListFileName();

    // Reads the list under the lock, waiting up to wait ms for it (0: one try;
    // negative: no limit, and the file is released again after reading).
    long load(int wait);
    // The id of name; a new name gets lastId + 1.
    int getId(CString const& name);
    // Writes the list back (into the held file when there is one) and releases it.
    long store();

private:
    // getListFileName, with the default location's folder created when missing.
    static CString prepareListFile();
    void releaseFile();
    void enter(int id, CString const& name);
};

} // namespace zek
