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
        {"no usable row", {{"abc", "1"}, {"5", "2"}, {"100"}}, {}},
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

TEST_F(ControlSurfaceCSVTest, BrokenFilesChangeNothingAndSaySo) {
    const std::string bad[] = {
        "",
        "# only a comment\r\n",
        "\xff\xfe\x00\x01\x02,\x80\x80\r\n",
        "\"100,3,1\r\n",
        "1e999,3,1\r\nnan,1,1\r\n-inf,2,2\r\n",
        "100,,\r\n,3,1\r\n",
        std::string(100000, ','),
        std::string(70000, '9') + ",1,1\r\n",
        // Written where the comma is the decimal mark: it would read as y 3 and bandwidth 5.
        "100;3,5;1\r\n",
    };
    for (std::string const& text : bad) {
        const std::string file = folder / "bad.csv";
        write(file, text);
        ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, file)));
        EXPECT_EQ("load", failure()) << text.substr(0, 40);
        EXPECT_EQ(4, count());
        for (int i = 0; i < 8; ++i)
            ASSERT_NEAR(storedGain(i), factor(gain(0, i)), 1e-9) << i;
    }
    ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "missing.csv")));
    EXPECT_EQ("load", failure());
}

TEST_F(ControlSurfaceCSVTest, ImportKeepsNoMorePointsThanTheParameterHolds) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += std::to_string(30 + i) + ",1,1\r\n";
    write(folder / "many.csv", text);
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "many.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ(Elements, count());
    EXPECT_NEAR(storedGain(Elements - 1), factor(1.0), 1e-6);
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
    // The file of rows gives points.
    EXPECT_EQ("", failure());
    EXPECT_EQ(Elements, count());
    EXPECT_NEAR(storedGain(Elements - 1), factor(1.0), 1e-6);
}

TEST_F(ControlSurfaceCSVTest, ExportWritesOneLinePerPointAndFailsLoudly) {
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

    // An unwritable place, and a layer without points, both say so; an existing
    // file is not emptied.
    write(folder / "plain-file", "x");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "plain-file/out.csv")));
    EXPECT_EQ("save", failure());
    ASSERT_EQ("", errorLines(param("sliders", names::NameUIParamCount)
                                 ->setAttribute(CString(names::AttrSharedAttributeValue), CString("0"), true)));
    tick();
    ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, file)));
    EXPECT_EQ("save", failure());
    EXPECT_EQ(text, read(file));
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

// Sliders without an xy parameter, as the band surface: the two-column file
// holds where each slider stands on the x range and its y text.
class ControlSurfaceCSVSlidersTest : public ControlSurfaceCSVTest {
protected:
    void SetUp() override {
        ControlSurfaceCSVTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ("", errorLines(curve->setAttribute(CString(names::AttrCSVTableFormat), CString("1"), true)));
        CObject* layer = curve->findObject(CString(".sliders"));
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ("", errorLines(layer->setAttribute(CString(names::AttrIsBalanced), CString("true"), true)));
        tick();
    }
};

TEST_F(ControlSurfaceCSVSlidersTest, ExportWritesEachSlidersFrequencyAndGain) {
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "out.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ("20.0000,-10.00\r\n200.0000,-9.75\r\n2000.0000,-9.50\r\n20000.0000,-9.25\r\n",
              read(folder / "out.csv"));
}

// A file of the sliders' frequencies (each within 1 %) sets their gains in the
// current group as one undo step; the count and the other group stay.
TEST_F(ControlSurfaceCSVSlidersTest, ImportTakesTheSlidersFrequenciesAsOneUndoStep) {
    const int steps = undoSteps();
    write(folder / "in.csv", "freq_hz,gain_db\r\n20.1,3\r\n198.5,-2\r\n2000,6.5\r\n20150;0\r\n");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
    EXPECT_EQ("", failure());
    EXPECT_EQ(4, count());
    EXPECT_EQ(steps + 1, undoSteps());
    const double imported[] = {3.0, -2.0, 6.5, 0.0};
    for (int i = 0; i < Elements; ++i) {
        EXPECT_NEAR(storedGain(i), factor(i < 4 ? imported[i] : gain(0, i)), 1e-6) << i;
        EXPECT_NEAR(gains().getStorage().getElementValue(1, i, -99.0), factor(gain(1, i)), 1e-9) << i;
    }

    // What the editor wrote comes back unchanged after the curve was changed.
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVSave, folder / "out.csv")));
    const std::string exported = read(folder / "out.csv");
    EXPECT_EQ("20.0000,3.00\r\n200.0000,-2.00\r\n2000.0000,6.50\r\n20000.0000,0.00\r\n", exported);
    write(folder / "in.csv", "20,0\r\n200,0\r\n2000,0\r\n20000,0\r\n");
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "in.csv")));
    ASSERT_NEAR(storedGain(2), factor(0.0), 1e-6);
    ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "out.csv")));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(storedGain(i), factor(imported[i]), 1e-6) << i;
}

// Any other file is refused with the load error; no count, gain or group changes.
TEST_F(ControlSurfaceCSVSlidersTest, RefusesAFileThatIsNotOneRowPerSlider) {
    struct Case {
        char const* what;
        std::string text;
    };
    const Case cases[] = {
        {"other frequencies", "25,6\r\n100,3\r\n1000,-2\r\n5000,1\r\n16000,5\r\n"},
        {"two rows", "100,3\r\n1000,-2\r\n"},
        {"a row missing", "20,1\r\n200,1\r\n20000,1\r\n"},
        {"a row too many", "20,1\r\n200,1\r\n2000,1\r\n20000,1\r\n20000,1\r\n"},
        {"a row twice", "20,1\r\n200,1\r\n200,1\r\n20000,1\r\n"},
        {"2 % off", "20,1\r\n200,1\r\n2040,1\r\n20000,1\r\n"},
        {"no gain", "20,1\r\n200\r\n2000,1\r\n20000,1\r\n"},
        {"empty gain", "20,1\r\n200,\r\n2000,1\r\n20000,1\r\n"},
        {"text gain", "20,1\r\n200,abc\r\n2000,1\r\n20000,1\r\n"},
        {"gain with unit", "20,1\r\n200,12dB\r\n2000,1\r\n20000,1\r\n"},
        {"nan", "20,1\r\n200,nan\r\n2000,1\r\n20000,1\r\n"},
        {"inf", "20,1\r\n200,inf\r\n2000,1\r\n20000,1\r\n"},
        {"overflow", "20,1\r\n200,1e999\r\n2000,1\r\n20000,1\r\n"},
        {"headings only", "freq_hz,gain_db\r\n"},
    };
    const int steps = undoSteps();
    for (Case const& c : cases) {
        write(folder / "bad.csv", c.text);
        ASSERT_EQ("", errorLines(curve->setAttribute(CString("csv-failure"), CString(), true)));
        ASSERT_EQ("", errorLines(perform(names::EventOnCSVLoad, folder / "bad.csv")));
        EXPECT_EQ("load", failure()) << c.what;
        EXPECT_EQ(4, count()) << c.what;
        for (int i = 0; i < Elements; ++i) {
            ASSERT_NEAR(storedGain(i), factor(gain(0, i)), 1e-9) << c.what << " " << i;
            ASSERT_NEAR(gains().getStorage().getElementValue(1, i, -99.0), factor(gain(1, i)), 1e-9) << c.what;
        }
    }
    EXPECT_EQ(steps, undoSteps());
}

// The frequency row's menu: its pick's index chooses the dialog; other picks open none.
TEST_F(ControlSurfaceCSVTest, TheMenuPickOpensTheImportOrTheExportDialog) {
    auto pickItem = [&](int index) {
        CAttributeMap args;
        args[CString(names::ArgIndex)] = index;
        return curve->runEvent(CString(names::EventCSVMenu), args);
    };
    chooseInDialog(folder / "out.csv");
    ASSERT_EQ("", errorLines(pickItem(1)));
    finishDialog();
    EXPECT_NE(std::string::npos, read(folder / "out.csv").find(",-10.00\r\n"));

    write(folder / "in.csv", "50,4,1\r\n");
    chooseInDialog(folder / "in.csv");
    ASSERT_EQ("", errorLines(pickItem(0)));
    finishDialog();
    EXPECT_EQ(1, count());

    ASSERT_EQ("", errorLines(pickItem(2)));
    ASSERT_EQ("", errorLines(curve->runEvent(CString(names::EventCSVMenu))));
    EXPECT_EQ(0, FileDialog.dialogs.getCount());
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
