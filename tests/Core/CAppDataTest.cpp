#include <gtest/gtest.h>

#include "ZekTestEnv.h"
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CAppData.h"
#include "CResourceReader.h"
#include "CWriteSeqBuffer.h"
#include "LogCapture.h"

namespace zek::test::app_data_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int IdAdat = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);
constexpr int IdAlst = 'a' | ('l' << 8) | ('s' << 16) | ('t' << 24);
constexpr int IdDstr = CAppData::IdString;

constexpr char Maker[] = "Zekoran";
constexpr char Group[] = "Audio Plug-Ins";
constexpr char Product[] = "Tamsel ZIZ";

std::string text(CString const& s) {
    return s.isWide() ? s.convertToASCII().getCStr() : s.getCStr();
}

CAppData::ByteBuffer buffer(Bytes const& bytes) {
    CAppData::ByteBuffer out;
    if (!bytes.empty()) {
        out.allocinit((int)bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.data);
    }
    return out;
}

Bytes bytesOf(CAppData::ByteBuffer const& b) {
    return b.data ? Bytes(b.data, b.data + b.capacity) : Bytes();
}

Bytes bytesOf(std::string const& s) {
    return Bytes(s.begin(), s.end());
}

// One string field, as a 'dstr' item holds it.
Bytes stringField(std::string const& s) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(out.writeString(CString(s.c_str())), 0);
    CAppData::ByteBuffer b;
    out.moveToBuffer(b);
    return bytesOf(b);
}

// One compressed block holding payload.
Bytes block(int id, Bytes const& payload) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(out.writeCompressedData(buffer(payload), id), 0);
    CAppData::ByteBuffer b;
    out.moveToBuffer(b);
    return bytesOf(b);
}

Bytes readFileBytes(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(fs::path const& path, Bytes const& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), (std::streamsize)bytes.size());
}

// Incompressible bytes, so the block is as large as the payload.
Bytes noise(int count) {
    Bytes out((size_t)count);
    unsigned state = 12345;
    for (auto& b : out) {
        state = state * 1103515245u + 12345u;
        b = (unsigned char)(state >> 16);
    }
    return out;
}

// Embedded resources entered for a scope, as start-up enters its table.
class ScopedEmbedded {
public:
    void add(std::string const& name, Bytes const& bytes) {
        blobs_.push_back(bytes);
        names_.push_back(name);
        CResourceReader::CResourceInfo& info = CResourceReader::MemoryResList[CString(name.c_str())];
        info.data = blobs_.back().data();
        info.size = (int)blobs_.back().size();
    }
    ~ScopedEmbedded() {
        for (auto const& name : names_)
            CResourceReader::MemoryResList.erase(CString(name.c_str()));
    }

private:
    // Moving the outer vector keeps each blob's bytes in place.
    std::vector<Bytes> blobs_;
    std::vector<std::string> names_;
};

// Records every update it receives.
class RecordingListener : public CAppDataListener<std::vector<CUpdateData>> {
public:
    explicit RecordingListener(std::vector<CUpdateData>* log) : CAppDataListener(log) {}
    void onUpdate(CUpdateData const* data) override { owner->push_back(*data); }
};

// A fresh preferences folder (HOME and XDG_CONFIG_HOME) for each test.
class AppDataTest : public ::testing::Test {
protected:
    fs::path localFolder() const { return config / Maker / Group / Product; }

    test::ScopedPreferences prefs;
    const fs::path base = prefs.folder().path();
    const fs::path config = prefs.config();
    // A test's own XDG_CONFIG_HOME, over the one of prefs.
    std::optional<test::ScopedEnv> xdg;
};

TEST_F(AppDataTest, FoldersFollowTheStoreKind) {
    CAppDataGlobal global(Maker, Group);
    CAppDataGroup group(Maker, Group);
    CAppDataLocal local(Maker, Group, Product);
    CAppData::ByteBuffer out;
    for (CAppData* store : {(CAppData*)&global, (CAppData*)&group, (CAppData*)&local})
        store->getData("none", out, IdDstr, false);
    const std::string c = config.string();
    EXPECT_EQ(text(global.getUserFolder()), c + "/Zekoran/");
    EXPECT_EQ(text(global.getExtraFolder()), c + "/Zekoran/Audio Plug-Ins/");
    EXPECT_EQ(text(global.getMachineFolder()), "/etc/xdg/Zekoran/");
    EXPECT_EQ(text(group.getUserFolder()), c + "/Zekoran/Audio Plug-Ins/");
    EXPECT_EQ(text(group.getExtraFolder()), "");
    EXPECT_EQ(text(local.getUserFolder()), c + "/Zekoran/Audio Plug-Ins/Tamsel ZIZ/");
    EXPECT_EQ(text(local.getMachineFolder()), "/etc/xdg/Zekoran/Audio Plug-Ins/Tamsel ZIZ/");
    // Reading creates nothing.
    EXPECT_FALSE(fs::exists(config));
}

TEST_F(AppDataTest, HomeGivesTheFolderWithoutXdg) {
    xdg.emplace("XDG_CONFIG_HOME", nullptr);
    CAppDataGroup group(Maker, Group);
    CAppData::ByteBuffer out;
    group.getData("none", out, IdDstr, false);
    EXPECT_EQ(text(group.getUserFolder()), (base / "home").string() + "/.config/Zekoran/Audio Plug-Ins/");
}

TEST_F(AppDataTest, ProcessStoresAreLiveNotifiers) {
    EXPECT_TRUE(CUpdateNotifier::isRegistered(&AppDataGlobal));
    EXPECT_TRUE(CUpdateNotifier::isRegistered(&AppDataGroup));
    EXPECT_TRUE(CUpdateNotifier::isRegistered(&AppDataLocal));
}

TEST_F(AppDataTest, EmbeddedDefaultWhenNoFileExists) {
    ScopedEmbedded embedded;
    embedded.add("AppDataLocal_uicolor-name", block(IdDstr, stringField("Military")));
    CAppDataLocal local(Maker, Group, Product);
    CAppDataGroup group(Maker, Group);

    CAppData::ByteBuffer out;
    local.getData("uicolor-name", out, IdDstr, false);
    EXPECT_EQ(bytesOf(out), stringField("Military"));
    EXPECT_EQ(text(local.getString("uicolor-name", "none")), "Military");
    // The default belongs to the store of its prefix only.
    EXPECT_EQ(text(group.getString("uicolor-name", "none")), "none");
    // A default with another id is no data.
    CAppDataLocal fresh(Maker, Group, Product);
    fresh.getData("uicolor-name", out, IdAdat, false);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.capacity, 0);
}

// A named pipe at path whose writer, on a thread of its own, waits for a reader and hands it bytes.
// Whoever opens the pipe for reading gets them; the destructor opens it itself when nobody did.
class ScopedPipeWriter {
public:
    ScopedPipeWriter(fs::path path, Bytes bytes) : path_(std::move(path)) {
        fs::create_directories(path_.parent_path());
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        writer_ = std::thread([this, bytes] {
            // A reader that goes at once must not end the test by SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
    }
    ~ScopedPipeWriter() {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
        fs::remove(path_);
    }

private:
    fs::path path_;
    std::thread writer_;
};

// Defaults are only the embedded ones: a file of a default's name in the working directory
// is no source. An item's source is a regular file: a pipe is passed over without waiting
// for a writer (the editor's thread would wait with it), and the next source answers.
TEST_F(AppDataTest, SourcesAreRegularFilesAndDefaultsOnlyEmbedded) {
    ScopedEmbedded embedded;
    embedded.add("AppDataLocal_colour", block(IdDstr, stringField("Embedded")));
    const Bytes stored = block(IdDstr, stringField("From a file"));
    const fs::path previous = fs::current_path();
    fs::current_path(base);
    writeFileBytes(base / "AppDataLocal_scale", stored);
    writeFileBytes(base / "AppDataLocal_colour", stored);
    struct Case {
        char const* what;
        char const* item;
        char const* pipe; // relative to the user folder, or empty
        char const* expected;
    } const cases[] = {
        {"working directory, no default", "scale", "", "none"},
        {"working directory beside the default", "colour", "", "Embedded"},
        {"user folder pipe", "colour", "colour", "Embedded"},
        {"user folder pipe, no default", "scale", "scale", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedPipeWriter> pipe;
        if (*c.pipe) pipe.emplace(localFolder() / c.pipe, stored);
        CAppDataLocal local(Maker, Group, Product);
        EXPECT_EQ(text(local.getString(c.item, "none")), c.expected);
    }
    // A user file of the same name is read as ever.
    writeFileBytes(localFolder() / "scale", stored);
    CAppDataLocal local(Maker, Group, Product);
    EXPECT_EQ(text(local.getString("scale", "none")), "From a file");
    fs::current_path(previous);
}

TEST_F(AppDataTest, StringsMissingAndUnreadable) {
    CAppDataLocal local(Maker, Group, Product);
    EXPECT_EQ(text(local.getString("missing", "fallback")), "fallback");
    local.setData("broken",
                  buffer(bytesOf(std::string("\xff\xff\xff\x7f"
                                             "abc"))),
                  nullptr, IdDstr);
    EXPECT_EQ(text(local.getString("broken", "fallback")), "");
    local.setString("name", "Sand dune", nullptr);
    EXPECT_EQ(text(local.getString("name", "fallback")), "Sand dune");
    // A fresh store reads it back from the file.
    CAppDataLocal again(Maker, Group, Product);
    EXPECT_EQ(text(again.getString("name", "fallback")), "Sand dune");
}

TEST_F(AppDataTest, WriteStoresOneBlockAndLeavesNoTemporaryFile) {
    CAppDataLocal local(Maker, Group, Product);
    const Bytes payload = bytesOf(std::string("payload bytes"));
    local.setData("item", buffer(payload), nullptr, IdAdat);
    EXPECT_TRUE(local.isFolderReady());
    EXPECT_EQ(readFileBytes(localFolder() / "item"), block(IdAdat, payload));
    int entries = 0;
    for (auto const& entry : fs::directory_iterator(localFolder())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A user file that opens answers the read: one that fails its block checks, or holds
// a block of another kind, gives no data, and the default is not read.
TEST_F(AppDataTest, DamagedUserFileIsReadEmpty) {
    ScopedEmbedded embedded;
    embedded.add("AppDataLocal_colour", block(IdDstr, stringField("Default")));
    const Bytes good = block(IdDstr, stringField("Stored value"));
    Bytes badCheck = good;
    badCheck[8] ^= 0x55;
    Bytes badStream = good;
    for (size_t i = 12; i < badStream.size(); ++i)
        badStream[i] = 0xA5;
    struct Case {
        char const* what;
        Bytes file;
        char const* expected;
    } const cases[] = {
        {"empty file", Bytes(), "none"},
        {"short id", Bytes(good.begin(), good.begin() + 3), "none"},
        {"cut header", Bytes(good.begin(), good.begin() + 9), "none"},
        {"bad size check", badCheck, "none"},
        {"cut stream", Bytes(good.begin(), good.end() - 6), "none"},
        {"bad stream", badStream, "none"},
        {"good", good, "Stored value"},
        {"another id", block(IdAlst, stringField("Stored value")), "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(localFolder() / "colour", c.file);
        CAppDataLocal local(Maker, Group, Product);
        EXPECT_EQ(text(local.getString("colour", "none")), c.expected);
    }
}

// A kept item file survives the writes that follow, each under a name of its own.
TEST_F(AppDataTest, KeptItemFilesSurviveTheNextWrites) {
    CAppDataLocal local(Maker, Group, Product);
    CString kept("x");
    ASSERT_EQ(local.keepItemFile("banks", kept), 0);
    EXPECT_TRUE(kept.isEmpty()); // nothing to keep yet

    const Bytes damaged = {1, 2, 3};
    writeFileBytes(localFolder() / "banks", damaged);
    ASSERT_EQ(local.keepItemFile("banks", kept), 0);
    EXPECT_EQ(text(kept), (localFolder() / "banks.damaged").string());
    local.setData("banks", buffer(bytesOf(std::string("new"))), nullptr, IdAlst);
    writeFileBytes(localFolder() / "banks", {4, 5});
    ASSERT_EQ(local.keepItemFile("banks", kept), 0);
    EXPECT_EQ(text(kept), (localFolder() / "banks.damaged-2").string());
    local.setData("banks", buffer(bytesOf(std::string("newer"))), nullptr, IdAlst);

    EXPECT_EQ(readFileBytes(localFolder() / "banks.damaged"), damaged);
    EXPECT_EQ(readFileBytes(localFolder() / "banks.damaged-2"), (Bytes{4, 5}));
    EXPECT_EQ(readFileBytes(localFolder() / "banks"), block(IdAlst, bytesOf(std::string("newer"))));
}

// The global store's next file source is the group's folder: it is read only when
// the user file does not open.
TEST_F(AppDataTest, DamagedUserFileEndsTheReadBeforeTheNextFolder) {
    ScopedEmbedded embedded;
    embedded.add("AppDataGlobal_precision", block(IdDstr, stringField("Default")));
    const Bytes good = block(IdDstr, stringField("0.8"));
    writeFileBytes(config / Maker / "precision", Bytes(good.begin(), good.begin() + 14));
    writeFileBytes(config / Maker / Group / "precision", good);
    CAppDataGlobal global(Maker, Group);
    EXPECT_EQ(text(global.getString("precision", "none")), "none");
    fs::remove(config / Maker / "precision");
    EXPECT_EQ(text(global.getString("precision", "none")), "0.8");
}

TEST_F(AppDataTest, CachedItemOfAnotherIdIsEmptyWithoutReadingFiles) {
    CAppDataLocal local(Maker, Group, Product);
    const Bytes palette = bytesOf(std::string("palette"));
    local.setData("palette", buffer(palette), nullptr, IdAdat);
    // The file now holds a good block of the asked id; the cache answers first.
    writeFileBytes(localFolder() / "palette", block(IdAlst, bytesOf(std::string("list"))));
    CAppData::ByteBuffer out;
    local.getData("palette", out, IdAlst, false);
    EXPECT_EQ(out.data, nullptr);
    local.getData("palette", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), palette);
    local.getData("palette", out, IdAlst, true);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("list")));
}

TEST_F(AppDataTest, CacheServesReadsUntilReload) {
    CAppDataLocal local(Maker, Group, Product);
    CAppData::ByteBuffer out;
    // A failed read is not cached: the item is looked for again.
    local.getData("item", out, IdAdat, false);
    EXPECT_EQ(out.data, nullptr);
    writeFileBytes(localFolder() / "item", block(IdAdat, bytesOf(std::string("first"))));
    local.getData("item", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("first")));

    // Another process changes the file: not seen until a reload.
    writeFileBytes(localFolder() / "item", block(IdAdat, bytesOf(std::string("second"))));
    local.getData("item", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("first")));
    local.getData("item", out, IdAdat, true);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("second")));

    // A reload that finds nothing readable keeps the cached copy.
    writeFileBytes(localFolder() / "item", Bytes{1, 2, 3, 4, 5});
    local.getData("item", out, IdAdat, true);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("second")));
    fs::remove(localFolder() / "item");
    local.getData("item", out, IdAdat, true);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("second")));

    // A write is cached before any file is touched.
    local.setData("item", buffer(bytesOf(std::string("third"))), nullptr, IdAdat);
    fs::remove(localFolder() / "item");
    local.getData("item", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("third")));
}

// A store that forgets finds its folders anew (another preferences folder) and reads its items
// from them; a listener keeps hearing its item, whose number stays.
TEST_F(AppDataTest, AStoreThatForgetsFindsItsFoldersAndItemsAnew) {
    CAppDataLocal local(Maker, Group, Product);
    std::vector<CUpdateData> heard;
    RecordingListener listener(&heard);
    const CString item("item");
    listener.setUpdateNotifier(&local, &item);
    local.setData("item", buffer(bytesOf(std::string("first"))), nullptr, IdAdat);

    test::ScopedPreferences other;
    local.forgetFoldersAndCache();
    CAppData::ByteBuffer out;
    local.getData("item", out, IdAdat, false);
    EXPECT_EQ(out.data, nullptr) << "the cache or the old folder still served the item";
    EXPECT_EQ(text(local.getUserFolder()), other.config() + "/Zekoran/Audio Plug-Ins/Tamsel ZIZ/");
    local.setData("item", buffer(bytesOf(std::string("second"))), nullptr, IdAdat);
    EXPECT_TRUE(fs::exists(fs::path(other.config()) / Maker / Group / Product / "item"));
    EXPECT_EQ(heard.size(), 2u);
    listener.setUpdateNotifier(nullptr, nullptr);
}

// A write that stops half-way (here the file size limit) must leave the old
// item whole; the cache still changes, listeners hear of it and the log says so.
TEST_F(AppDataTest, InterruptedWriteLeavesTheOldItemIntact) {
    CAppDataLocal local(Maker, Group, Product);
    const Bytes old = bytesOf(std::string("the old item"));
    local.setData("big", buffer(old), nullptr, IdAdat);
    const Bytes oldFile = readFileBytes(localFolder() / "big");
    ASSERT_FALSE(oldFile.empty());

    std::vector<CUpdateData> updates;
    RecordingListener listener(&updates);
    const CString name("big");
    listener.setUpdateNotifier(&local, &name);

    const Bytes large = noise(65536);
    ScopedCaptureConsole capture;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    local.setData("big", buffer(large), this, IdAdat);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(readFileBytes(localFolder() / "big"), oldFile);
    int entries = 0;
    for (auto const& entry : fs::directory_iterator(localFolder())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file was not removed";
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].sender, this);
    CAppData::ByteBuffer out;
    local.getData("big", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), large);
    bool logged = false;
    for (auto const& line : capture.console.texts())
        logged = logged || line.find("Item 'big' was not saved") != std::string::npos;
    EXPECT_TRUE(logged);
    CAppDataLocal fresh(Maker, Group, Product);
    fresh.getData("big", out, IdAdat, false);
    EXPECT_EQ(bytesOf(out), old);
    listener.setUpdateNotifier(nullptr, nullptr);
}

// A preferences path that cannot hold folders (a regular file; tests run as root,
// so permissions would not stop them). Reads are served until a write finds that the
// user folder cannot be made; from then on the store reads no source, its embedded
// defaults included, and what was read before is gone. It keeps what is written to
// it since in memory and announces it, so that a setting's control follows a click.
TEST_F(AppDataTest, UnwritablePreferencesFolderMakesTheStoreUnusable) {
    writeFileBytes(base / "blocker", Bytes{'x'});
    xdg.emplace("XDG_CONFIG_HOME", (base / "blocker").c_str());
    ScopedEmbedded embedded;
    embedded.add("AppDataGroup_oversampling-level", block(IdDstr, stringField("2")));
    embedded.add("AppDataGroup_other", block(IdDstr, stringField("3")));
    for (bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "read first" : "write first");
        CAppDataGroup group(Maker, Group);
        if (readFirst) {
            EXPECT_EQ(text(group.getString("oversampling-level", "1")), "2");
            EXPECT_EQ(text(group.getString("other", "d")), "3");
        }

        std::vector<CUpdateData> updates;
        RecordingListener listener(&updates);
        const CString name("oversampling-level");
        listener.setUpdateNotifier(&group, &name);
        group.setString("oversampling-level", "4", nullptr);
        EXPECT_FALSE(group.isFolderReady());
        EXPECT_EQ(updates.size(), 1u);
        struct Case {
            char const* item;
            bool reload;
            char const* expected; // null: no data
        } const cases[] = {
            {"oversampling-level", false, "4"},
            {"oversampling-level", true, "4"},
            {"other", false, nullptr},
            {"other", true, nullptr},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.item) + (c.reload ? " reloaded" : ""));
            CAppData::ByteBuffer out;
            group.getData(c.item, out, IdDstr, c.reload);
            EXPECT_EQ(bytesOf(out), c.expected ? stringField(c.expected) : Bytes());
        }
        listener.setUpdateNotifier(nullptr, nullptr);
    }
    EXPECT_TRUE(fs::is_regular_file(base / "blocker"));
}

TEST_F(AppDataTest, ListenersHearOnlyTheirItem) {
    CAppDataLocal local(Maker, Group, Product);
    const CString first("first"), second("second");
    EXPECT_EQ(local.getFilter(&first), 1);
    EXPECT_EQ(local.getFilter(&second), 2);
    EXPECT_EQ(local.getFilter(&first), 1);
    EXPECT_EQ(local.getFilterNoSync(CString("third")), 3);

    std::vector<CUpdateData> firstLog, secondLog;
    RecordingListener onFirst(&firstLog), onSecond(&secondLog);
    onFirst.setUpdateNotifier(&local, &first);
    onSecond.setUpdateNotifier(&local, &second);
    EXPECT_EQ(onFirst.getUpdateFilter(), 1);

    int sender = 0;
    local.setString("first", "a", &sender);
    local.setString("first", "b", nullptr);
    local.setString("third", "c", nullptr);
    ASSERT_EQ(firstLog.size(), 2u);
    EXPECT_EQ(firstLog[0].sender, &sender);
    EXPECT_EQ(firstLog[0].filter, 1);
    EXPECT_TRUE(secondLog.empty());

    onFirst.setUpdateNotifier(nullptr, nullptr);
    local.setString("first", "d", nullptr);
    EXPECT_EQ(firstLog.size(), 2u);
    onSecond.setUpdateNotifier(nullptr, nullptr);
}

// Listeners run after the store mutex is released and may read the new value.
TEST_F(AppDataTest, ListenerReadsTheNewValueFromAnotherThread) {
    CAppDataLocal local(Maker, Group, Product);
    struct Reader : CAppDataListener<CAppData> {
        using CAppDataListener::CAppDataListener;
        void onUpdate(CUpdateData const*) override { seen = text(owner->getString("item", "none")); }
        std::string seen;
    } reader(&local);
    const CString name("item");
    reader.setUpdateNotifier(&local, &name);
    std::thread writer([&] { local.setString("item", "written", nullptr); });
    writer.join();
    EXPECT_EQ(reader.seen, "written");
    reader.setUpdateNotifier(nullptr, nullptr);
}

} // namespace
} // namespace zek::test::app_data_test
