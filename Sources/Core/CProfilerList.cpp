#include "CProfilerList.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CSystem.h"
#include "CTextReader.h"
#include "CTextWriter.h"

namespace zek {

CString CProfilerList::ListFileName;

namespace {

char const* const SourcePath = ZEK_SOURCE_PATH("Core/CProfilerList");

long passError(long code, int srcLine) {
    return createErrorCode(code, SourcePath, srcLine);
}

CString fromUTF8(char const* text) {
    CString s;
    s.assignUTF8(reinterpret_cast<unsigned char const*>(text));
    return s;
}

// The user's data folder without a trailing slash; empty when none is known.
CString userDataFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    char const* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return fromUTF8(xdg);
    char const* home = std::getenv("HOME");
    if (!home || !home[0]) {
        passwd const* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !home[0]) return CString();
    return fromUTF8(home) + "/.local/share";
}

} // namespace

CString CProfilerList::getListFileName() {
    if (!ListFileName.isEmpty()) return ListFileName;
    const CString folder = userDataFolder();
    return folder.isEmpty() ? CString(DefaultFileName) : folder + "/" + DefaultFileName;
}

CString CProfilerList::prepareListFile() {
    const CString name = getListFileName();
    // The user's data folder may not exist yet on a fresh account.
    const int slash = name.rfindChar('/');
    if (ListFileName.isEmpty() && slash > 0) CSystem::createFolder(name.substr(0, slash));
    return name;
}

CProfilerList::~CProfilerList() {
    releaseFile();
}

void CProfilerList::releaseFile() {
    // Deleting the file closes it and releases its lock; a close failure is logged.
    delete file;
    file = nullptr;
}

void CProfilerList::enter(int id, CString const& name) {
    auto* node = nameToId.insertNode(name);
    node->value = id;
    idToName[id] = &node->key;
    if (id > lastId) lastId = id;
}

long CProfilerList::load(int wait) {
    idToName.clear();
    nameToId.clear();
    lastId = -1;
    releaseFile();
    file = new CFileReader;

    // On any failure nothing stays held: a later store must not write into a
    // file that this object does not hold locked.
    if (long err = file->open(prepareListFile(), true)) {
        releaseFile();
        return passError(err, 19);
    }
    bool locked = false;
    if (long err = file->lock(locked, wait, 10)) {
        releaseFile();
        return passError(err, 22);
    }
    if (!locked) {
        const long err = file->close();
        releaseFile();
        if (err) return passError(err, 26);
        return createErrorCode(0, SourcePath, 29, CString::EmptyString,
                               "@zekstr_CProfilerList_open File was not locked.");
    }

    CTextReader reader;
    if (long err = reader.open(*file)) {
        releaseFile();
        return passError(err, 33);
    }
    reader.setJoinLines(false);

    CString field;
    CString name;
    int fields = 0;
    int id = 0;
    auto completeField = [&] {
        ++fields;
        if (fields == 1) {
            bool ok = false;
            id = field.isWide() ? CString::stoiInner(field.getWideCharPtr(), &ok)
                                : CString::stoiInner(field.getCharPtr(), &ok);
        } else if (fields == 2) {
            name = field;
        }
        field = CString();
    };
    for (;;) {
        const int c = reader.readNextChar();
        if (c == ';') {
            completeField();
        } else if (c == '\n' || c == 0) {
            if (!field.isEmpty()) completeField();
            if (fields > 0) enter(id, name);
            fields = 0;
            id = 0;
            name = CString();
            if (c == 0) break;
        } else {
            field += c;
        }
    }

    if (wait < 0) {
        const long err = file->close();
        releaseFile();
        if (err) return passError(err, 99);
    }
    return 0;
}

int CProfilerList::getId(CString const& name) {
    if (auto* node = nameToId.findNode(name)) return node->value;
    // Wraps instead of overflowing after a list whose highest id is INT_MAX.
    const int id = (int)((unsigned)lastId + 1u);
    enter(id, name);
    lastId = id;
    return id;
}

long CProfilerList::store() {
    CTextWriter writer;
    if (file) {
        const long err = writer.inherit(*file);
        // The held file part is empty now (or unusable); it is not needed again.
        releaseFile();
        if (err) return passError(err, 114);
    } else if (long err = writer.open(prepareListFile())) {
        return passError(err, 118);
    }
    for (auto it = idToName.begin(); it != idToName.end(); ++it) {
        CString line = CString::itos(it->key, 0, 10);
        line += ";";
        line += *it->value;
        if (long err = writer.writeLine(line)) return passError(err, 129);
    }
    if (long err = writer.close()) return passError(err, 132);
    return 0;
}

} // namespace zek
