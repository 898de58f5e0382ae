// CSV import and export of a control surface's current layer: which rows make
// points in each layout, what an import writes and what a failed one leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CCSVTable.h"
#include "CFileDialog.h"
#include "CParamBridge.h"
#include "CViewCommand.h"
#include "UI/Controls/ControlSurfaceTestSupport.h"
#include "UI/FileDialogTestHook.h"
#include "UIParamNames.h"
#include "ZekTestMemory.h"

namespace zek::test::control_surface_csv_test {
namespace {

inline constexpr char TagCSVSurface[] = "test:csv-surface";

class CCSVSurface : public CControlSurface {
public:
    static CObject* create() { return new CCSVSurface; }
    using CControlSurfaceEvents::CPointData;
    using CControlSurfaceEvents::readCSVPoints;
};

using Rows = std::vector<std::vector<std::string>>;

class ControlSurfaceCSVTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static CObjectHandlers handlers, plain;
            CControlSurfaceEvents::registerHandlers(handlers);
            CObject::registerHandlers(plain);
            ASSERT_EQ(0, CObject::registerCreator(TagCSVSurface, &CCSVSurface::create, &handlers));
            CObject::registerCreator(names::TagViewCommand, &CViewCommand::create, &plain); // once per program
        }
        ControlSurfaceTest::SetUp();
        ASSERT_EQ("", errorLines(ui->loadXMLData(CString("ControlSurfaceCSVTest.xml"), false)));
        tick();
        curve = dynamic_cast<CCSVSurface*>(root->findObject(CString("ui.csv-root.curve")));
        ASSERT_NE(curve, nullptr);
    }

    // Points of the rows as "x:y" (layout 1: the y text) or "x:y:bw:dyn:mode".
    std::vector<std::string> points(Rows const& rows, int layout) {
        CCSVTable table;
        for (auto const& row : rows) {
            const int r = table.addRow();
            for (int c = 0; c < (int)row.size(); ++c)
                table.addValue(r, c, CString(row[c].c_str()));
        }
        CStructArray<CCSVSurface::CPointData, 32> found;
        curve->readCSVPoints(table, layout, found);
        std::vector<std::string> out;
        for (auto const& p : found) {
            std::ostringstream s;
            s << p.x << ':';
            if (layout == 1)
                s << str(p.yText);
            else
                s << p.y << ':' << p.bandwidth << ':' << p.dynamics << ':' << str(p.filterMode);
            out.push_back(s.str());
        }
        return out;
    }

    // What the file dialog sends back; the surface hears its own result events.
    long perform(char const* event, std::string const& file) {
        CAttributeMap args;
        const std::size_t slash = file.rfind('/');
        args[CString(names::ArgDialogPath)].assignOptimal(CString(file.substr(0, slash + 1).c_str()));
        args[CString(names::ArgDialogFilename)].assignOptimal(CString(file.substr(slash + 1).c_str()));
        const long err = curve->sendEvent(CString(event), args, false);
        tick();
        return err;
    }
    std::string failure() { return str(curve->getStringAttribute(CString("csv-failure"))); }
    double storedGain(int element) { return gains().getStorage().getElementValue(0, element, -99.0); }
    int undoSteps() { return editor.client->getUndoHistoryNames().getCount(); }
    int count() {
        return (int)std::lround(double(param("sliders", names::NameUIParamCount)->getRealValue(0, -1)[0]));
    }
    CUIParam* param(char const* layer, char const* name) {
        return dynamic_cast<CUIParam*>(curve->findObject(CString((std::string(".") + layer + "." + name).c_str())));
    }
    static void write(std::string const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string read(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The desktop's dialog program is replaced by one that chooses the path.
    void chooseInDialog(std::string const& path) {
        const std::string program = folder / "dialog.sh";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' '" << path << "'\n";
        chmod(program.c_str(), 0755);
        setTestDialogProgram(CString(program.c_str()));
    }
    // Runs the loop until the dialog's answer has arrived.
    void finishDialog() {
        for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
            loop->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loop->pump();
        tick();
        EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
    }
    void TearDown() override {
        setTestDialogProgram(CString());
        ControlSurfaceTest::TearDown();
    }

    CCSVSurface* curve = nullptr;
    TempFolder folder;
};

TEST_F(ControlSurfaceCSVTest, TwoColumnRowsGainTheRangeEndsAndTheLaterOfNearRows) {
    struct Case {
        char const* what;
        Rows rows;
        std::vector<std::string> points;
    };
    const Case cases[] = {
        {"ends added", {{"100", "3"}, {"1000", "-2"}}, {"20:0.0", "100:3", "1000:-2", "20000:0.0"}},
        {"near 20 Hz counts as the end", {{"20.005", "1"}, {"50", "2"}}, {"20.005:1", "50:2", "20000:0.0"}},
        {"a lone x is no point yet keeps its end", {{"20"}, {"50", "2"}}, {"50:2", "20000:0.0"}},
        {"the later row wins", {{"500", "1"}, {"500.004", "2"}}, {"20:0.0", "500.004:2", "20000:0.0"}},
        {"the range is open", {{"19.99", "1"}, {"20000.01", "1"}, {"19.995", "4"}},
         {"19.995:4", "20000:0.0"}},
        {"no usable row: the ends alone", {{"abc", "1"}, {"5", "2"}, {"100"}}, {"20:0.0", "20000:0.0"}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.points, points(c.rows, 1)) << c.what;
}

TEST_F(ControlSurfaceCSVTest, FiveColumnRowsNeedANumericYAndBandwidth) {
    EXPECT_EQ((std::vector<std::string>{"50:-1:2:0:Peaking", "100:3:1.5:0.5:Notch", "200:1:1:0:Shelf"}),
              points({{"200", "1", "1", "x", "Shelf"},
                      {"100", "3", "1.5", "0.5", "Notch"},
                      {"50", "-1", "2"},
                      {"70", "y", "2"},
                      {"80", "1"},
                      {"90", "1", "bw"}},
                     2));
}

TEST_F(ControlSurfaceCSVTest, ImportWritesTheGainsAndTheCountAsOneStep) {
    const std::string file = folder / "curve.csv";
    write(file, "# frequency,gain,bandwidth\r\n1000,-2,1\r\n100;3;1\r\n\r\n300,6,1"); // no final line feed
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, file)));
    EXPECT_EQ("", failure());
    EXPECT_EQ(3, count());
    EXPECT_NEAR(storedGain(0), factor(3.0), 1e-6);
    EXPECT_NEAR(storedGain(1), factor(6.0), 1e-6);
    EXPECT_NEAR(storedGain(2), factor(-2.0), 1e-6);
}

// A file that cannot be read (missing, or holding a zero byte) changes nothing and runs the load
// error; a file read whole is imported with whatever rows fit: with none the count becomes 0.
TEST_F(ControlSurfaceCSVTest, OnlyAnUnreadableFileIsRefused) {
    struct Case {
        char const* what;
        std::string text; // empty: no file
        bool isRefused;
    };
    const Case cases[] = {
        {"no file", "", true},
        {"a zero byte", std::string("100,3,1\r\n") + '\0' + "200,1,1\r\n", true},
        {"UTF-16", std::string("\xff\xfe" "1\0" "0\0" "0\0" ",\0" "3\0" ",\0" "1\0", 16), true},
        {"empty", "\r\n", false},
        {"only a comment", "# only a comment\r\n", false},
        {"a quote left open", "\"100,3,1\r\n", false},
        {"numbers that are none", "1e999,3,1\r\nnan,1,1\r\n-inf,2,2\r\n", false},
        {"empty cells", "100,,\r\n,3,1\r\n", false},
        {"a line of commas", std::string(100000, ','), false},
        {"a frequency out of range", std::string(70000, '9') + ",1,1\r\n", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder / "bad.csv";
        std::remove(file.c_str());
        if (!c.text.empty()) write(file, c.text);
        ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
        CUIParam* counted = param("sliders", names::NameUIParamCount);
        ASSERT_EQ("",
                  errorLines(counted->setAttribute(CString(names::AttrSharedAttributeValue), CString("4"), true)));
        tick();
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, file)));
        EXPECT_EQ(c.isRefused ? "load" : "", failure());
        EXPECT_EQ(c.isRefused ? 4 : 0, count());
        for (int i = 0; i < 8; ++i)
            ASSERT_NEAR(storedGain(i), factor(gain(0, i)), 1e-9) << i;
    }
}

// A file of more rows than the parameter held gives as many points: the values replace the
// group's.
TEST_F(ControlSurfaceCSVTest, ImportTakesEveryRowThatFits) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += std::to_string(30 + i) + ",1,1\r\n";
    write(folder / "many.csv", text);
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "many.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ(100, count());
    EXPECT_EQ(100, gains().getStorage().getElementCount(0));
    EXPECT_NEAR(storedGain(99), factor(1.0), 1e-6);
    EXPECT_NEAR(gains().getStorage().getElementValue(1, 0, -99.0), factor(gain(1, 0)), 1e-9);
}

// A large file (1.6 MB) is imported on the UI thread with work in proportion to its size, also
// when it is one long line (line ends of a lone carriage return): that one used to hold the
// thread for most of a minute.
TEST_F(ControlSurfaceCSVTest, ImportOfALargeFileCostsWorkInProportionToItsSize) {
    std::string rows;
    for (int i = 0; i < 40000; ++i)
        rows += std::to_string(30 + i) + ".000000000,1.000000000,1.000000000\r\n";
    ASSERT_GT(rows.size(), 1600000u);
    std::string oneLine = rows;
    std::erase(oneLine, '\n');
    for (std::string const* text : {&oneLine, &rows}) {
        write(folder / "large.csv", *text);
        ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
        ScopedSystemAllocCount bytes;
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "large.csv")));
        EXPECT_LE(bytes.getBytes(), 64u * text->size());
    }
    // The file of rows gives a point for each row from 30 Hz to 20 kHz.
    EXPECT_EQ("", failure());
    EXPECT_EQ(19971, count());
    EXPECT_NEAR(storedGain(19970), factor(1.0), 1e-6);
}

TEST_F(ControlSurfaceCSVTest, ExportWritesOneLinePerPointAndSaysWhenItCannotWrite) {
    const std::string file = folder / "out.csv";
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, file)));
    EXPECT_EQ("", failure());
    // Cell 0 (x) is empty without an x parameter; the gains of points 0 .. 3.
    std::string text = read(file);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(std::string::npos, end);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{",-10.00", ",-9.25", ",-9.50", ",-9.75"}), lines);

    // An unwritable place says so; a layer without points writes an empty file.
    write(folder / "plain-file", "x");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "plain-file/out.csv")));
    EXPECT_EQ("save", failure());
    ASSERT_EQ("", errorLines(param("sliders", names::NameUIParamCount)
                                 ->setAttribute(CString(names::AttrSharedAttributeValue), CString("0"), true)));
    tick();
    ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, file)));
    EXPECT_EQ("", failure());
    EXPECT_EQ("", read(file));
}

// Both dialogs open as requests without a folder of their own: none is read or remembered.
TEST_F(ControlSurfaceCSVTest, ImportAndExportRunThroughTheFileDialog) {
    auto pendingKey = [] {
        EXPECT_EQ(FileDialog.dialogs.getCount(), 1);
        return FileDialog.dialogs.getCount() == 1
                   ? str(FileDialog.dialogs.begin()->value.params.defaultPathKey)
                   : std::string("?");
    };
    write(folder / "in.csv", "50,4,1\r\n500,-4,1\r\n");
    chooseInDialog(folder / "in.csv");
    ASSERT_EQ("", errorLines(curve->runEvent(CString(names::EventCSVLoad))));
    EXPECT_EQ("", pendingKey());
    finishDialog();
    EXPECT_EQ(2, count());
    EXPECT_NEAR(storedGain(0), factor(4.0), 1e-6);
    EXPECT_NEAR(storedGain(1), factor(-4.0), 1e-6);

    chooseInDialog(folder / "out.csv");
    ASSERT_EQ("", errorLines(curve->runEvent(CString(names::EventCSVSave))));
    EXPECT_EQ("", pendingKey());
    finishDialog();
    EXPECT_EQ("", failure());
    const std::string text = read(folder / "out.csv");
    EXPECT_NE(std::string::npos, text.find(",4.00\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find(",-4.00\r\n")) << text;
}

// An export right after an import writes the imported points, not as many as
// the layer held before.
TEST_F(ControlSurfaceCSVTest, ExportAfterAnImportWritesTheImportedPointCount) {
    for (int rows : {2, 6}) {
        std::string text;
        for (int i = 0; i < rows; ++i)
            text += std::to_string(100 * (i + 1)) + "," + std::to_string(i) + ",1\r\n";
        write(folder / "in.csv", text);
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
        ASSERT_EQ(rows, count());
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "out.csv")));
        EXPECT_EQ("", failure());
        const std::string written = read(folder / "out.csv");
        EXPECT_EQ(rows, (int)std::count(written.begin(), written.end(), '\n')) << written;
        EXPECT_NE(std::string::npos,
                  written.find(std::string(",").append(std::to_string(rows - 1)).append(".00\r\n")))
            << written;
    }
}

// The two-column layout reads and writes an xy parameter alone: a layer without one writes an
// empty line per point, and an import sets only its count (the rows and the range's two ends).
TEST_F(ControlSurfaceCSVTest, TheTwoColumnLayoutNeedsAnXYParameter) {
    ASSERT_EQ("", errorLines(curve->setAttribute(CString(names::AttrCSVTableFormat), CString("1"), true)));
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "out.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ("\r\n\r\n\r\n\r\n", read(folder / "out.csv"));
    write(folder / "in.csv", "100,3\r\n1000,-2\r\n500,1\r\n");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ(5, count());
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(storedGain(i), factor(gain(0, i)), 1e-9) << i;
}

// The import is one undo step, which the one parameter it changed names.
TEST_F(ControlSurfaceCSVTest, TheImportsUndoStepIsNamedByTheParameter) {
    const int steps = undoSteps();
    write(folder / "in.csv", "100,3,1\r\n1000,-2,1\r\n");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
    CStructArray<CString, 32> const& names = editor.client->getUndoHistoryNames();
    ASSERT_EQ(steps + 1, names.getCount());
    auto* bridge = dynamic_cast<CParamBridge*>(root->findObject(CString("ui.editor0.gains-bridge")));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(str(bridge->getParamInfo()->visualName) + " change (1)", str(names[names.getCount() - 1]));
}

TEST_F(ControlSurfaceCSVTest, OtherLayoutsReadAndWriteNothing) {
    write(folder / "in.csv", "100,3,1\r\n");
    for (char const* layout : {"0", "abc", "3"}) {
        ASSERT_EQ("", errorLines(curve->setAttribute(CString(names::AttrCSVTableFormat), CString(layout), true)));
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "out.csv")));
        EXPECT_EQ("", failure());
        EXPECT_EQ(4, count());
        EXPECT_FALSE(std::ifstream(folder / "out.csv").good()) << layout;
    }
}

} // namespace
} // namespace zek::test::control_surface_csv_test
