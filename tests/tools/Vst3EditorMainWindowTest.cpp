// The product's main window as a user works it: the band sliders and their read-outs, the curve's
// buttons, undo, the top bar's presets and A/B, edit boxes and the keypad, each heard in the audio.
#include <set>
#include <sstream>

#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

// Host automation of one band reaches the editor: the next picture differs from the first only
// in that band's slider column of the band surface, and the slider rose.
TEST_F(ProductEditorSessionTest, HostAutomationOfABandMovesItsSlider) {
    std::string error;
    constexpr int Band = 2, BandCount = 16;
    ParamDesc const* band = nullptr;
    for (ParamDesc const& p : plugin->parameters())
        if (p.title == "1EQ" + std::to_string(Band)) band = &p;
    ASSERT_NE(band, nullptr);
    const std::string nextPath = picturePath("zek-editor-session-next");
    std::string views, warning;
    EditorOptions options = session("automation", 1.5);
    options.onViews = [&](std::string const& list) { views = list; };
    options.afterScreenshot = [&] { EXPECT_TRUE(plugin->setParameter(band->id, 1.0)) << plugin->error(); };
    options.nextScreenshotPath = nextPath;
    ASSERT_TRUE(runEditor(editor.get(), options, error, warning)) << error;

    int x0 = 0, y0 = 0, w = 0, h = 0;
    const std::string surfaceName = "ui.main-window.curve-editor.curve-surface.band-surface ";
    const std::size_t at = views.find(surfaceName);
    ASSERT_NE(at, std::string::npos) << views;
    ASSERT_EQ(std::sscanf(views.c_str() + at + surfaceName.size(), "%d %d %d %d", &x0, &y0, &w, &h), 4);
    int width = 0, height = 0, nextWidth = 0, nextHeight = 0;
    std::vector<std::uint8_t> first, next;
    ASSERT_TRUE(platform::readPng(path, width, height, first));
    ASSERT_TRUE(platform::readPng(nextPath, nextWidth, nextHeight, next));
    std::remove(nextPath.c_str());
    ASSERT_EQ(width, nextWidth);
    ASSERT_EQ(height, nextHeight);

    int left = width, right = -1, top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t const* a = &first[std::size_t(y * width + x) * 4];
            std::uint8_t const* b = &next[std::size_t(y * width + x) * 4];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            // The status line's hints may change on their own; everything else stays.
            if (y >= y0 + h) continue;
            EXPECT_TRUE(x >= x0 && x < x0 + w && y >= y0) << x << "," << y << " outside the band surface";
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
        }
    ASSERT_GE(right, left) << "the picture did not change";
    const double column = double(w) / BandCount;
    EXPECT_LT(right - left, 2 * column);
    const double centre = (left + right + 1) / 2.0;
    EXPECT_NEAR(centre, x0 + (Band + 0.5) * column, column) << left << ".." << right;
    // +12 dB: the knob rises near the top of the surface.
    EXPECT_LT(top, y0 + h / 4);
}

// A user drags a band's slider up with the X server's pointer: the host hears the band's gain
// change, and the response it measures after the session follows the new gain.
TEST_F(ProductEditorSessionTest, DraggingABandSliderChangesItsGainAndTheResponse) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));

    ASSERT_TRUE(dragBandUp(host, x, y, width, height));
    EXPECT_TRUE(isRaised(measureUntil(host, isRaised))) << "the dragged band did not rise\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    const std::string title = "\"1EQ" + std::to_string(DraggedBand) + "\"";
    EXPECT_NE(output.find("The editor changed parameter"), std::string::npos) << output;
    EXPECT_NE(output.find(title + " from"), std::string::npos) << output;
    // The band's row of the response: its target gain rose, the other bands stayed flat.
    int raisedBands = 0, flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ")) {
        if (band == DraggedBand)
            raisedBands += target > 1.0;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(raisedBands, 1) << output;
    EXPECT_GE(flat, 15) << output;
}

// A host that renders offline: the status line tells of it in the warning colour; in real
// time the line shows no such text.
TEST_F(ProductEditorSessionTest, TheStatusLineTellsOfOfflineRendering) {
    // Warning-coloured pixels (orange: strong red, medium green, little blue) at the right
    // end of the status line, the window's bottom 20 rows.
    auto warningPixels = [&] {
        int width = 0, height = 0, count = 0;
        std::vector<std::uint8_t> pixels;
        if (!platform::readPng(path, width, height, pixels)) return -1;
        for (int y = height - 20; y < height; ++y)
            for (int x = width / 2; x < width; ++x) {
                std::uint8_t const* p = &pixels[(std::size_t(y) * width + x) * 4];
                count += p[0] > 180 && p[1] > 110 && p[1] < 200 && p[2] < 90;
            }
        return count;
    };
    for (int32 mode : {kOffline, kRealtime}) {
        SCOPED_TRACE(mode == kOffline ? "offline" : "real time");
        ASSERT_TRUE(plugin->setupProcessing(48000.0, 512, kSample32, mode));
        auto view = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
        ASSERT_TRUE(view);
        std::string error, warning;
        ASSERT_TRUE(runEditor(view.get(), session("offline", 1.0), error, warning)) << error;
        if (mode == kOffline)
            EXPECT_GT(warningPixels(), 20);
        else
            EXPECT_EQ(warningPixels(), 0);
    }
}

// A user scales the curve of "Brighter and Bassy" with the scale button of the equaliser panel
// (dragging it up makes every band of the edited group larger by one factor, about 0 dB), inverts
// it with the invert button (every band mirrored about the middle of the curve's range), and
// undoes each in one click: the processed audio follows every step.
TEST_F(ProductEditorSessionTest, ScalingAndInvertingTheCurveAreOneUndoStepEach) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    std::vector<char const*> options = MeasuringSession;
    options.insert(options.end(), {"--program", "1"});
    ASSERT_TRUE(host.start(options));
    int x = 0, y = 0, width = 0, height = 0, ix = 0, iy = 0, iw = 0, ih = 0, ux = 0, uy = 0, uw = 0, uh = 0;
    ASSERT_TRUE(host.findView(".scale-controller.scale", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.findView(".scale-controller.invert", ix, iy, iw, ih)) << host.output;
    ASSERT_TRUE(host.findView(".history.button-undo", ux, uy, uw, uh)) << host.output;
    const int left = host.left, top = host.top;

    auto const program = [](std::map<int, double> const& t) {
        return t.size() == 16 && std::fabs(t.at(0) - 4.62) < 0.01 && std::fabs(t.at(15) - 7.60) < 0.01;
    };
    const std::map<int, double> original = targetsUntil(host, program);
    ASSERT_TRUE(program(original)) << host.output;
    // The bands times one factor, the same for every band.
    double factor = 0.0;
    auto const scaled = [&](std::map<int, double> const& t) {
        if (t.size() != 16) return false;
        factor = t.at(15) / original.at(15);
        return factor > 1.02 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                   return std::fabs(b.second - factor * original.at(b.first)) < 0.02;
               });
    };
    const int cx = left + x + width / 2, cy = top + y + height / 2;
    ASSERT_TRUE(host.command("host-calls")) << host.output;
    ASSERT_TRUE(host.stroke(1, cx, cy, cx, cy - 40, 8));
    // Every step of the drag scales the bands: the curve to invert is the one the release left,
    // whose edits the host has heard end.
    ASSERT_TRUE(awaitEditsEnded(host)) << "the drag's edits did not end\n" << host.output;
    const std::map<int, double> bigger = targetsUntil(host, scaled);
    ASSERT_TRUE(scaled(bigger)) << "the drag did not scale every band by one factor\n" << host.output;

    double low = 12.0, high = -12.0;
    for (auto const& b : bigger) {
        low = std::min(low, b.second);
        high = std::max(high, b.second);
    }
    auto const inverted = [&](std::map<int, double> const& t) {
        return t.size() == 16 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                   return std::fabs(b.second - (low + high - bigger.at(b.first))) < 0.02;
               });
    };
    host.clickAt(left + ix + iw / 2, top + iy + ih / 2);
    EXPECT_TRUE(inverted(targetsUntil(host, inverted))) << "invert did not mirror the bands\n" << host.output;

    // Undo: the button is enabled a moment after the change; a click before that does nothing.
    auto const undoUntil = [&](std::function<bool(std::map<int, double> const&)> const& holds) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            host.clickAt(left + ux + uw / 2, top + uy + uh / 2);
            if (holds(targetsUntil(host, holds, std::chrono::seconds(10)))) return true;
        }
        return false;
    };
    auto const same = [](std::map<int, double> const& expected) {
        return [expected](std::map<int, double> const& t) {
            return t.size() == 16 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                       return std::fabs(b.second - expected.at(b.first)) < 0.01;
                   });
        };
    };
    EXPECT_TRUE(undoUntil(same(bigger))) << "one undo did not bring back the scaled curve\n" << host.output;
    EXPECT_TRUE(undoUntil(same(original))) << "a second undo did not bring back the program\n" << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user drags a band up and then clicks undo: the processed audio the host measures after the
// session is flat again, within 0.05 dB of the flat design.
TEST_F(ProductEditorSessionTest, UndoInTheEditorRevertsABandChangeInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0, ux = 0, uy = 0, uw = 0, uh = 0;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.findView(".history.button-undo", ux, uy, uw, uh)) << host.output;
    ASSERT_TRUE(awaitFreshView(host, x, y, width, height));
    int const left = host.left, top = host.top;

    ASSERT_TRUE(isRaised(dragUntilRaised(host, x, y, width, height, isRaised)))
        << "the dragged band did not rise\n" << host.output;
    // The undo button is enabled once the instance announced the new history entry, a moment after
    // the change: a click before that does nothing, and the user clicks again (a second undo has
    // nothing left to undo).
    auto const flat = targetsAre([](int) { return 0.0; });
    EXPECT_TRUE(waitUntil([&] {
        host.clickAt(left + ux + uw / 2, top + uy + uh / 2);
        return flat(measureUntil(host, flat, std::chrono::seconds(5)));
    })) << "undo did not make the bands flat again\n" << host.output;

    EXPECT_EQ(host.finish(), 0) << host.output;
    int flatBands = 0;
    for (auto [band, target] : bandTargets(host.output, "1EQ"))
        flatBands += std::fabs(target) < 1e-3;
    EXPECT_EQ(flatBands, 16) << host.output;
}

// A user draws across five band sliders with the right button held: each band the stroke passes
// takes the stroke's height, the bands beside them stay, and the response the host measures after
// the session follows the new gains.
TEST_F(ProductEditorSessionTest, RightButtonStrokeAcrossTheBandSlidersReshapesTheCurve) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    int const left = host.left, top = host.top;

    // Band k's knob sits at (width - 1) * k / 15 (see the drag above). The stroke runs a quarter of a
    // band inside the outer two of bands 5 to 9, a quarter of the surface below its top (+6 dB).
    constexpr int First = 5, Last = 9;
    auto column = [&](double band) { return left + x + int(std::lround((width - 1) * band / 15.0)) + 1; };
    const int fromX = column(First - 0.25), toX = column(Last + 0.25), strokeY = top + y + height / 4;
    ASSERT_TRUE(host.stroke(3, fromX, strokeY, toX, strokeY, 6));
    auto const reshaped = [](std::map<int, BandRow> const& rows) {
        return rows.size() == 16 && std::all_of(rows.begin(), rows.end(), [](auto const& r) {
                   bool const isStroked = r.first >= First && r.first <= Last;
                   return std::fabs(r.second.target - (isStroked ? 6.0 : 0.0)) < (isStroked ? 0.5 : 1e-3);
               });
    };
    EXPECT_TRUE(reshaped(measureUntil(host, reshaped))) << "the stroke did not reach the audio\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    EXPECT_NE(output.find("The editor changed parameter"), std::string::npos) << output;
    int raised = 0, flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ")) {
        if (band >= First && band <= Last)
            raised += std::fabs(target - 6.0) < 0.5;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(raised, Last - First + 1) << output;
    EXPECT_EQ(flat, 16 - (Last - First + 1)) << output;
}

// A user opens the preset list in the top bar, goes to the Factory ROM and picks "Brighter and
// Bassy": the instance loads it and the measured audio follows the preset's band gains.
TEST_F(ProductEditorSessionTest, APresetChosenFromTheTopBarLoadsIntoTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".presets-button", x, y, width, height));
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    auto const isChosen = [](std::map<int, BandRow> const& rows) {
        std::map<int, double> targets;
        for (auto const& [band, row] : rows)
            targets[band] = row.target;
        return bool(isTheChosenFactoryPreset(targets));
    };
    EXPECT_TRUE(isChosen(measureUntil(host, isChosen))) << "the preset did not reach the audio\n" << host.output;

    EXPECT_EQ(host.finish(), 0) << host.output;
    EXPECT_TRUE(isTheChosenFactoryPreset(bandTargets(host.output, "1EQ"))) << host.output;
}

// A user opens the preset list in the top bar and picks program 3 of the session's programs: the
// host hears of the values it changed as edits, each inside a gesture of its parameter, then of the
// choice as one edit of the program parameter (999) with program 3's normalised value, and then
// that the program list changed, when the program parameter names program 3 (the gesture of a
// one-off edit ends after the host's next blocks).
TEST_F(ProductEditorSessionTest, AProgramChosenInTheTopBarIsAnEditOfTheProgramParameter) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(startRecordingHostCalls(host)) << host.output;
    ASSERT_TRUE(host.clickView(".presets-button")) << host.output;
    // The banks: "Session Bank" over "Factory ROM"; the session's programs open beside it.
    Window const banks = waitForPopup(host.peer, 0);
    XWindowAttributes b{};
    ASSERT_TRUE(banks && awaitSettledPlace(host.peer, banks, b)) << "the preset list did not open";
    host.clickAt(b.x + b.width / 2, b.y + b.height / 4);
    Window const programs = waitForPopup(host.peer, banks);
    XWindowAttributes p{};
    ASSERT_TRUE(programs && awaitSettledPlace(host.peer, programs, p)) << "the session's programs did not open";
    // Seven programs; the fourth is program 3.
    host.clickAt(p.x + p.width / 2, p.y + p.height * 7 / 14);
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(host.peer, 0); })) << "the lists did not close on the choice";
    const std::vector<std::string> calls = hostCallsUntilAProgramListNotice(host);
    ASSERT_GE(calls.size(), 3u) << host.output;
    // The notice names the program chosen: a host reads the program parameter as it arrives.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"beginEdit 999", "performEdit 999 0.5",
                                        "notifyProgramListChange 999 -1 program 0.5 \"Side Bass Removal\""}))
        << host.output;
    // The values before it: edits of band parameters, each inside a gesture of its own parameter.
    std::set<std::string> open;
    for (auto call = calls.begin(); call != calls.end() - 3; ++call) {
        std::istringstream words(*call);
        std::string kind, id;
        words >> kind >> id;
        EXPECT_NE(id, "999") << *call;
        if (kind == "beginEdit")
            EXPECT_TRUE(open.insert(id).second) << *call;
        else if (kind == "endEdit")
            EXPECT_EQ(open.erase(id), 1u) << *call;
        else
            EXPECT_TRUE(kind == "performEdit" && open.count(id) == 1) << *call;
    }
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user picks "Brighter and Bassy" of the Factory ROM in the top bar: it becomes the current
// program's contents, so the host hears of the choice as an edit of the program parameter (999) of
// the program it holds, program 0, and then, when it hears that the program list changed, the
// program parameter names program 0 "Brighter and Bassy", the program that plays.
TEST_F(ProductEditorSessionTest, AFactoryPresetChosenInTheTopBarIsNamedByTheProgramParameter) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(startRecordingHostCalls(host)) << host.output;
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    const std::vector<std::string> calls = hostCallsUntilAProgramListNotice(host);
    ASSERT_GE(calls.size(), 3u) << host.output;
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"beginEdit 999", "performEdit 999 0",
                                        "notifyProgramListChange 999 -1 program 0 \"Brighter and Bassy\""}))
        << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user copies the flat setting to B, raises a band and switches A/B: the instance makes the
// copied setting live again, and the processed audio the host measures after the session is flat.
TEST_F(ProductEditorSessionTest, ABSwitchInTheTopBarSwapsTheSettingsInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));

    ASSERT_TRUE(host.clickView(".top-bar.ab-copy")) << host.output;
    // The host answers a command before the editor takes its events in a turn of its loop: the
    // turn of the first measurement gives the editor the click, and the copy it sends reaches the
    // instance with the processing of the second, before the drag.
    ASSERT_TRUE(host.command("measure") && host.command("measure")) << host.output;
    ASSERT_TRUE(isRaised(dragUntilRaised(host, x, y, width, height, isRaised)))
        << "the dragged band did not rise\n" << host.output;
    ASSERT_TRUE(host.clickViewUntilChanged(".top-bar.ab")) << host.output;
    auto const isFlat = targetsAre([](int) { return 0.0; });
    EXPECT_TRUE(isFlat(measureUntil(host, isFlat))) << "the switch did not bring the flat copy back\n" << host.output;
    if (HasFailure()) keepPicture(host.picture(), "editor-ab.png");

    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    // The host reports net changes only: the raised band came back, so none is listed. The same
    // drag without the switch raises the band (the drag test above).
    EXPECT_EQ(output.find("The editor changed parameter"), std::string::npos) << output;
    int flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ"))
        flat += std::fabs(target) < 1e-3;
    EXPECT_EQ(flat, 16) << output;
}

// A user double-clicks a band's gain read-out under its slider and types a gain into the edit
// box that opens, through the X server: the band's gain changes, and the response the host
// measures after the session follows it.
TEST_F(ProductEditorSessionTest, TypingAGainIntoABandsEditBoxChangesThatBand) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    // Keys go to the window under the pointer, as on a desktop without a focused window.
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".curve-surface.ruler-values", x, y, width, height));
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_5, XK_Return})) << "no edit box opened";
    auto const typed = [](std::map<int, BandRow> const& rows) {
        return rows.contains(DraggedBand) && std::fabs(rows.at(DraggedBand).target + 5.0) < 0.01;
    };
    EXPECT_TRUE(typed(measureUntil(host, typed))) << "the typed gain did not reach the audio\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    int typedBands = 0, flat = 0;
    for (auto [band, target] : bandTargets(host.output, "1EQ")) {
        if (band == DraggedBand)
            typedBands += std::fabs(target + 5.0) < 0.01;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(typedBands, 1) << host.output;
    EXPECT_EQ(flat, 15) << host.output;
}

// The keys of an edit box, typed through the X server into a band's read-out: Esc closes it with
// the typed text unused; Ctrl+Z takes back the typing since the last snapshot (a Backspace takes
// one; typing alone takes none, so then it takes nothing back), Ctrl+Y and Ctrl+Shift+Z bring it
// again, and Return keeps the text. The gain the instance
// plays follows each, and no key closes the window.
TEST_F(ProductEditorSessionTest, EditBoxKeysCancelUndoAndRedoTheTyping) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    auto const typed = [](double gain) {
        return targetsAre([gain](int band) { return band == DraggedBand ? gain : 0.0; });
    };

    // Esc: the edit box, open with "4" typed, closes; the band keeps its gain.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_4})) << host.output;
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox")) << host.output;
    // The edit box comes with its on-screen keyboard, a window of its own that draws its keys.
    TopLevel keyboard;
    ASSERT_TRUE(awaitPopupWindow(host, ".temp-editbox.readout.popup-", keyboard)) << host.output;
    EXPECT_TRUE(awaitDrawnText(host.peer, keyboard.id));
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    EXPECT_TRUE(saveWindowPicture(host.peer, host.window,
                                  std::string(ZEK_TEST_PICTURES_DIR) + "/band-edit-box.png", {keyboard.id}));
    pressKeys(host.peer, {XK_Escape});
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;
    EXPECT_TRUE(typed(0.0)(measureUntil(host, typed(0.0)))) << host.output;

    struct Step {
        char const* what;
        std::initializer_list<Key> keys;
        double gain;
    };
    const Step steps[] = {
        {"Ctrl+Z after typing alone", {XK_minus, XK_4, ctrl(XK_z), XK_Return}, -4.0},
        {"Ctrl+Z", {XK_minus, XK_5, XK_BackSpace, XK_7, ctrl(XK_z), XK_Return}, -5.0},
        {"Ctrl+Y", {XK_minus, XK_5, XK_BackSpace, XK_7, ctrl(XK_z), ctrl(XK_y), XK_Return}, -7.0},
        {"Ctrl+Shift+Z", {XK_minus, XK_3, XK_BackSpace, XK_9, ctrl(XK_z), ctrl(XK_z, true), XK_Return}, -9.0},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(typeIntoTheBandsReadOut(host, step.keys)) << host.output;
        EXPECT_TRUE(typed(step.gain)(measureUntil(host, typed(step.gain)))) << host.output;
    }
    // The window is still open: the host's session ends by its command.
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The on-screen keypad of a band's edit box types as the keyboard would, through the X server:
// its keys act on their release on the edit box, which keeps the keys of the real keyboard all
// the while; OK keeps the typed gain, Cancel the old one, and Tab moves to the next band's box.
TEST_F(ProductEditorSessionTest, TheOnScreenKeypadTypesIntoABandsEditBox) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    auto const gains = [](double first, double next) {
        return targetsAre([=](int band) { return band == DraggedBand ? first : band == DraggedBand + 1 ? next : 0.0; });
    };
    const std::string box = ".label#" + std::to_string(DraggedBand) + ".temp-editbox";

    TopLevel keypad;
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"minus", "5", "point", "5"})) << host.output;
    ASSERT_TRUE(awaitViewListed(host, box)) << "a key closed the edit box\n" << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"ok"})) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    EXPECT_TRUE(gains(-5.5, 0.0)(measureUntil(host, gains(-5.5, 0.0)))) << host.output;

    // A key of the keypad and one of the keyboard go to the same box; Cancel drops both.
    ASSERT_TRUE(waitForTopLevelGone(host.peer, keypad.id));
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"1"})) << host.output;
    pressKeys(host.peer, {XK_2});
    ASSERT_TRUE(clickKeys(host, keypad, {"cancel"})) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;

    // Tab: the next band's box opens with its own keypad, which types into it.
    ASSERT_TRUE(waitForTopLevelGone(host.peer, keypad.id));
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"tab"})) << host.output;
    const std::string next = ".label#" + std::to_string(DraggedBand + 1) + ".temp-editbox";
    ASSERT_TRUE(awaitViewListed(host, next)) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    TopLevel nextKeypad;
    ASSERT_TRUE(awaitPopupWindow(host, next + ".readout.popup-", nextKeypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, nextKeypad, {"3", "ok"})) << host.output;
    EXPECT_TRUE(gains(-5.5, 3.0)(measureUntil(host, gains(-5.5, 3.0)))) << host.output;
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A band typed to -9 dB through its edit box stays there when the user then clicks its gain
// read-out once without moving, and when they double-click it, type a digit and leave with Esc
// (the press that opens an edit box begins a drag whose release the box takes). The instance hears
// the editor a moment after the input, so each step ends by typing a gain into the next band's
// read-out and waiting for it: the click came before it.
TEST_F(ProductEditorSessionTest, AClickOnABandsReadOutLeavesItsGain) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    int labelX = 0, labelY = 0;
    ASSERT_TRUE(findBandsReadOut(host, DraggedBand, labelX, labelY)) << host.output;
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_9, XK_Return})) << host.output;
    auto const set = targetsAre([](int band) { return band == DraggedBand ? -9.0 : 0.0; });
    ASSERT_TRUE(set(measureUntil(host, set))) << host.output;

    struct Step {
        char const* what;
        std::function<void()> act;
        KeySym next; // a digit: its negative is then typed into the next band
    };
    const Step steps[] = {
        // A few pixels beside the double click that typed -9, so that it is no third click of it.
        // The release puts the pointer back where the press was: the next band's clicks wait.
        {"one click",
         [&] {
             host.clickAt(labelX + 6, labelY);
             ASSERT_TRUE(host.awaitInputHandled());
         },
         XK_3},
        {"double click, a digit and Esc",
         [&] {
             ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_4})) << host.output;
             ASSERT_TRUE(awaitViewListed(host, ".temp-editbox")) << host.output;
             pressKeys(host.peer, {XK_Escape});
             ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;
         },
         XK_5},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, step.next, XK_Return}, DraggedBand + 1))
            << host.output;
        const double next = -double(step.next - XK_0);
        auto const rows = measureUntil(
            host, [next](auto const& r) { return std::fabs(r.at(DraggedBand + 1).target - next) < 0.01; });
        ASSERT_EQ(rows.size(), 16u) << host.output;
        EXPECT_NEAR(rows.at(DraggedBand + 1).target, next, 0.01) << host.output;
        EXPECT_NEAR(rows.at(DraggedBand).target, -9.0, 0.01) << host.output;
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A read-out of the main window as the host lists it, with the id of the parameter of the second
// group that it stands for.
struct GroupReadOut {
    std::string view;
    int secondGroupId = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The 16 band read-outs and the output gain's, found in the editor's latest view list.
::testing::AssertionResult findReadOuts(XTestHost& host, std::vector<GroupReadOut>& readOuts) {
    readOuts.clear();
    for (int band = 0; band <= 16; ++band) {
        GroupReadOut r;
        // Band k is parameter 18 + k of the second group, its output gain 34.
        // Appended in pieces: a literal before a temporary string trips GCC 12's -Wrestrict at -O3.
        r.view = band == 16 ? ".output-gain.ruler-values.label" : ".curve-surface.ruler-values.label";
        if (band > 0 && band < 16) {
            r.view += '#';
            r.view += std::to_string(band);
        }
        r.secondGroupId = 18 + band;
        if (auto found = host.findView(r.view.c_str(), r.x, r.y, r.width, r.height); !found) return found;
        readOuts.push_back(r);
    }
    return ::testing::AssertionSuccess();
}

// Whether every read-out's area of the picture differs from the other's (or matches it, within a
// few pixels).
bool everyReadOut(std::vector<GroupReadOut> const& readOuts, Picture const& a, Picture const& b, bool differs) {
    if (a.width != b.width || a.height != b.height) return false;
    return std::all_of(readOuts.begin(), readOuts.end(), [&](GroupReadOut const& r) {
        const int n = differingPixels(a, b, r.x, r.y, r.width, r.height);
        return differs ? n > 0 : n <= 2;
    });
}

// Whether every read-out's area of the picture holds text: some of its pixels stand out from its
// ground, the colour most of them have.
bool everyReadOutShowsText(std::vector<GroupReadOut> const& readOuts, Picture const& p) {
    return p.width > 0 && std::all_of(readOuts.begin(), readOuts.end(), [&](GroupReadOut const& r) {
        if (r.x < 0 || r.y < 0 || r.x + r.width > p.width || r.y + r.height > p.height) return false;
        std::map<std::array<std::uint8_t, 3>, int> counts;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                ++counts[{p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]}];
        auto const ground = std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) {
                                return a.second < b.second;
                            })->first;
        int ink = 0;
        for (auto const& [colour, count] : counts)
            if (std::abs(colour[0] - ground[0]) + std::abs(colour[1] - ground[1]) + std::abs(colour[2] - ground[2]) > 96)
                ink += count;
        return ink >= 6;
    });
}

// The parameters the plug-in edited (performEdit) since the last host-calls, gathered until that
// many are there or the time passed.
std::set<int> editedUntil(XTestHost& host, std::size_t count) {
    std::set<int> edited;
    waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return true;
        for (auto const& [kind, id] : hostEdits(answer))
            if (kind == "performEdit") edited.insert(id);
        return edited.size() >= count;
    });
    return edited;
}

// With the second group ("Side") chosen, an editor made again, opened anew and after a change of
// scale, shows and writes that group in every read-out, the output gain's included, whose handle
// the editor makes after the group selector has its group. Opened anew it shows what the editor
// before showed; a turn of the wheel over each read-out edits that read-out's parameter of the
// second group and none of the first; choosing the first group changes every read-out.
TEST_F(ProductEditorSessionTest, EveryReadOutOfAnEditorMadeAgainShowsAndWritesTheChosenGroup) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // the stored scale stays this test's
    // "Side Bass Removal" holds the groups "Mid" and "Side". The output gains +6 dB and -3 dB, and
    // the second group's bands -4.8 dB where the first group's lie near 0 dB: every read-out shows
    // another value in each group.
    std::vector<std::string> sets{"17=0.75", "34=0.375"};
    for (int band = 0; band < 16; ++band)
        sets.push_back(std::to_string(18 + band) + "=0.3");
    std::vector<char const*> options{"--program", "3", "--editor", "--list-views", "--commands"};
    for (std::string const& set : sets)
        options.insert(options.end(), {"--set", set.c_str()});
    ASSERT_TRUE(host.start(options));
    std::vector<GroupReadOut> readOuts;
    ASSERT_TRUE(findReadOuts(host, readOuts)) << host.output;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(host.findView(".edit-group.button1", x, y, width, height)) << host.output;
    // The editor shows the first group, then the second once it is chosen. Each is kept as the
    // frame that showed it is all on the screen: a read-out across two of the squares the editor
    // draws may show one of them new already and the other not yet.
    ASSERT_TRUE(waitUntil([&] { return everyReadOutShowsText(readOuts, host.picture()); }))
        << "the read-outs show nothing";
    Picture const first = host.drawnPicture();
    ASSERT_TRUE(host.clickView(".edit-group.button1")) << host.output;
    ASSERT_TRUE(waitUntil([&] { return everyReadOut(readOuts, host.picture(), first, true); }))
        << "not every read-out shows the second group";
    Picture const second = host.drawnPicture();

    struct Remake {
        char const* what;
        std::function<::testing::AssertionResult()> make;
    } const remakes[] = {
        {"opened anew", [&] { return host.command("reopen"); }},
        {"at 125 %",
         [&]() -> ::testing::AssertionResult {
             if (!host.clickView(".settings-button")) return ::testing::AssertionFailure() << "no settings button";
             TopLevel settings;
             if (!waitForTopLevel(host.peer, 344, 268, settings))
                 return ::testing::AssertionFailure() << "the settings window did not open";
             if (!findOpenView(host, ".scale-selector.button", x, y, width, height) ||
                 !chooseFromList(host.peer, settings.id, x + width / 2, y + height / 2, 4, 6))
                 return ::testing::AssertionFailure() << "no scale list";
             if (!waitUntil([&] { return !findTopPopup(host.peer, 0); }))
                 return ::testing::AssertionFailure() << "the scale list did not close";
             return host.command("reopen");
         }},
    };
    for (Remake const& remake : remakes) {
        SCOPED_TRACE(remake.what);
        ASSERT_TRUE(remake.make()) << host.output;
        ASSERT_TRUE(findReadOuts(host, readOuts)) << host.output;
        if (&remake == &remakes[0]) {
            EXPECT_TRUE(waitUntil([&] { return everyReadOut(readOuts, host.picture(), second, false); }))
                << "the editor opened anew does not show what it showed";
        }
        ASSERT_TRUE(host.command("host-calls")) << host.output;
        std::set<int> expected;
        for (GroupReadOut const& r : readOuts) {
            XTestFakeMotionEvent(host.peer, -1, host.left + r.x + r.width / 2, host.top + r.y + r.height / 2, CurrentTime);
            XTestFakeButtonEvent(host.peer, 4, True, CurrentTime);
            XTestFakeButtonEvent(host.peer, 4, False, CurrentTime);
            XSync(host.peer, False);
            expected.insert(r.secondGroupId);
        }
        EXPECT_EQ(editedUntil(host, expected.size()), expected) << host.output;

        // The pointer rests on the wordmark, away from the read-outs.
        XTestFakeMotionEvent(host.peer, -1, host.left + 8, host.top + 8, CurrentTime);
        Picture const shown = host.drawnPicture();
        ASSERT_TRUE(host.clickView(".edit-group.button0")) << host.output;
        EXPECT_TRUE(waitUntil([&] { return everyReadOut(readOuts, host.picture(), shown, true); }))
            << "not every read-out changed with the first group";
        Picture const firstGroup = host.drawnPicture();
        // The second group again, for the next editor.
        ASSERT_TRUE(host.clickView(".edit-group.button1")) << host.output;
        EXPECT_TRUE(waitUntil([&] { return everyReadOut(readOuts, host.picture(), firstGroup, true); }))
            << "not every read-out changed back with the second group";
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
    EXPECT_EQ(host.output.find(" \"1OGain\" from"), std::string::npos) << host.output;
    EXPECT_EQ(host.output.find(" \"1EQ"), std::string::npos) << host.output;
}

}  // namespace
}  // namespace zek::vst3host
