// Window-drag frames, the error-message window and the progress window, driven by
// scripted input of the headless window system (WinDragTest.xml).
#include "CWinDrag.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CClipboard.h"
#include "CGlobalSettings.h"
#include "CProgressBar.h"
#include "ControlNames.h"
#include "CViewCommand.h"
#include "UI/WindowLifecycleTestSupport.h"

namespace zek::test::win_drag_test {
namespace {

// Asks its window for progress while its press is being delivered, as an operation
// started from a button would.
class CProgressDriver : public CView {
public:
    static CObject* create() { return new CProgressDriver; }
    // Returns the result of the progress call as the result of the press, or 0 when the root view
    // is not a progress window.
    long onMousePress(CAttributeMap&) override {
        auto* bar = dynamic_cast<CProgressBar*>(getRootCView());
        return bar ? bar->setCurrentProgress(0.25) : 0;
    }
};

class WinDragTest : public WindowLifecycleTest {
protected:
    char const* fixture() const override { return "WinDragTest.xml"; }

    void SetUp() override {
        // Being static, the mark outlives the single test, and while it is set later tests skip
        // the registration.
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureLifecycleRegistry();
            static const CreatorRow rows[] = {
                {"test:window-drag", &CWinDrag::create, &CView::registerHandlers},
                {"test:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers},
                {"test:progress-bar", &CProgressBar::create, &CProgressBar::registerHandlers},
                {"test:progress-driver", &CProgressDriver::create, &CView::registerHandlers},
                {names::TagViewCommand, &CViewCommand::create, &CObject::registerHandlers},
                {names::TagGlobalSettings, &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
            };
            // One handler table for each row, sized from the rows so that the two cannot drift
            // apart. They are static and so last beyond this call.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // The base set-up comes after the registration, so that the element types are known by the
        // time it runs.
        WindowLifecycleTest::SetUp();
        settle();
    }

    // The cast is unchecked and holds only under the headless window system, where every native
    // window is of this type.
    static platform::HeadlessWindow* native(CWindowRenderer* window) {
        return static_cast<platform::HeadlessWindow*>(window->getNativeWindow());
    }
    // One scripted input, delivered at once.
    template <class F> void input(F&& script) {
        // Pumping right after the script means that the handlers have run when this returns. Tests
        // that need input to stay queued call the native window directly instead.
        script();
        loop->pump();
    }
    // A left click at x, y of the window.
    void click(CWindowRenderer* window, double x, double y) {
        input([&] { native(window)->moveTo(x, y); });
        input([&] { native(window)->press(platform::ButtonLeft); });
        input([&] { native(window)->release(platform::ButtonLeft); });
    }
    // Presses at from (window pixels), lets others move the window, moves the pointer by
    // dx, dy screen points from where it was pressed (in four steps, so that it stays over
    // the window it drags), runs beforeRelease and releases.
    void drag(CWindowRenderer* window, platform::Point from, double dx, double dy, std::function<void()> const& others,
              std::function<void()> const& beforeRelease) {
        input([&] { native(window)->moveTo(from.x, from.y); });
        // Taken before the press, since the targets are screen points counted from here, and
        // others may move the window afterwards.
        const platform::Rect start = frameOf(window);
        input([&] { native(window)->press(platform::ButtonLeft); });
        others();
        for (int step = 1; step <= 4; ++step) {
            // The window follows the pointer while moveTo takes window pixels, so the frame is
            // read again for each step. Pressed at x 100 with dx 30, the second step aims 15
            // points to the right; if the window has already followed by 7.5, that is pixel 107.5.
            const platform::Rect now = frameOf(window);
            input([&] {
                native(window)->moveTo(start.x + from.x + dx * step / 4 - now.x, start.y + from.y + dy * step / 4 - now.y);
            });
        }
        // The button is still down here, so the callback sees the drag in progress.
        beforeRelease();
        input([&] { native(window)->release(platform::ButtonLeft); });
    }
    CWindowRenderer* openErrorWindow(AttrList const& params) {
        // The caller's attributes go in after the popup tag. The result may be null, which callers
        // have to check.
        AttrList all = {{"popup-tag", "test:error-window"}};
        all.insert(all.end(), params.begin(), params.end());
        CWindowRenderer* box = toggle("ui.main-window.top", all);
        settle();
        // Where the window is, as its timer would publish it.
        if (box) {
            EXPECT_EQ(errorLines(box->runEvent(names::EventUpdateWindowOrigin)), "");
        }
        return box;
    }
    // The new window comes back through the reference argument. The pointer stays null if the
    // creation fails, so callers check it before use.
    CProgressBar* openProgress() {
        CProgressBar* bar = nullptr;
        EXPECT_EQ(errorLines(CProgressBar::createProgressBar(view("ui.main-window.top"), bar, CString("Exporting"),
                                                             true, true)),
                  "");
        settle();
        return bar;
    }
    // Returns the width as the text that was written, so that tests can compare the percentage to
    // its last decimal.
    static CString barWidth(CProgressBar* bar, char const* which) {
        return bar->findObject(CString(which))->getStringAttribute(names::AttrWidth);
    }
};

TEST_F(WinDragTest, AMainWindowThatIsNotDraggableRunsItsPressAndReleaseCommandsOnly) {
    CView* main = view("ui.main-window");
    const platform::Rect before = frameOf(mainWindow);
    // The pointer really travels 30 points right and 10 up, so the empty moved attribute and the
    // unchanged frame show that the movement was ignored.
    drag(mainWindow, {50, 200}, 30, -10, [] {}, [] {});
    EXPECT_EQ(str(main->getStringAttribute("pressed")), "yes");
    EXPECT_EQ(str(main->getStringAttribute("released")), "yes");
    EXPECT_EQ(str(main->getStringAttribute("moved")), "");
    EXPECT_EQ(frameOf(mainWindow).x, before.x);
    EXPECT_EQ(frameOf(mainWindow).y, before.y);
}

TEST_F(WinDragTest, DraggingMovesTheWindowFromWhereItWasAtThePressAndTheReleaseConstrainsIt) {
    CWindowRenderer* box = openErrorWindow({});
    ASSERT_NE(box, nullptr);
    // The dragging state belongs to the parent of the window, not to the window itself.
    auto* frame = dynamic_cast<CWinDrag*>(box->getParent());
    ASSERT_NE(frame, nullptr);
    const double startX = box->getDoubleAttribute(names::AttrActualX);
    const double startY = box->getDoubleAttribute(names::AttrActualY);
    // Someone else moves the window during the drag: the drag still counts from the press.
    bool dragging = false;
    // The foreign move of 5 points comes between the press and the first pointer step. A drag that
    // counted from the current position would end at 35 and -5 instead of 30 and -10.
    drag(box, {100, 60}, 30, -10, [&] { moveWindow(box, startX + 5, startY + 5); },
         [&] { dragging = frame->getIsDragging(); });
    EXPECT_TRUE(dragging);
    EXPECT_FALSE(frame->getIsDragging());
    EXPECT_DOUBLE_EQ(box->getDoubleAttribute(names::AttrX), startX + 30);
    EXPECT_DOUBLE_EQ(box->getDoubleAttribute(names::AttrY), startY - 10);
    // The attributes and the native frame are checked separately, since either could be changed
    // without the other.
    EXPECT_EQ(frameOf(box).x, startX + 30);
    EXPECT_EQ(frameOf(box).y, startY - 10);

    // Dragged partly past the screen's top-left corner, it stays there until the release
    // puts it back on the screen.
    ASSERT_EQ(errorLines(box->runEvent(names::EventUpdateWindowOrigin)), "");
    const platform::Rect at = frameOf(box);
    platform::Rect during{};
    // Subtracting the present position makes the window land at -100, -10 wherever the first drag
    // left it.
    drag(box, {150, 60}, -100 - at.x, -10 - at.y, [] {}, [&] { during = frameOf(box); });
    EXPECT_EQ(during.x, -100);
    EXPECT_EQ(during.y, -10);
    // Only the release constrains the window: both coordinates go from negative to 0, the nearest
    // position on the screen.
    EXPECT_EQ(frameOf(box).x, 0);
    EXPECT_EQ(frameOf(box).y, 0);
}

TEST_F(WinDragTest, TheCopyButtonPutsTheMessageOnTheClipboard) {
    struct Case {
        AttrList params;
        char const* text;
    } const cases[] = {
        {{{"title-message", "Unable to read 'a.zpreset'.\nThe file is damaged."}},
         "Unable to read 'a.zpreset'.\nThe file is damaged."},
        {{}, ""}, // no message: the clipboard is emptied
    };
    for (Case const& c : cases) {
        // The earlier text makes the row without a message meaningful, as an untouched clipboard
        // would still hold it.
        CClipboard::setText(CString("before"));
        CWindowRenderer* box = openErrorWindow(c.params);
        ASSERT_NE(box, nullptr);
        click(box, 20, 90);
        CString text;
        CClipboard::getText(text);
        EXPECT_EQ(str(text), c.text);
        // The window is closed and settled so that the next row opens a fresh one with its own
        // message.
        ASSERT_EQ(errorLines(box->runEvent(names::EventCloseWindow)), "");
        settle();
    }
}

TEST_F(WinDragTest, ProgressIsWrittenAsAPercentageWithFourDecimals) {
    struct Case {
        double fraction;
        char const* text;
    } const cases[] = {{0.123456, "12.3456%"}, {0.00005, "0.0050%"}, {0.5, "50.0000%"},
                       {0.0, "0.0000%"},       {1.0, "100.0000%"},  {-0.000012, "-0.0012%"}};
    // The fraction is multiplied by 100 and padded to four decimals, so 0.00005 becomes 0.0050%.
    // Negative fractions keep their sign and are not raised to 0.
    for (Case const& c : cases)
        EXPECT_EQ(str(CProgressBar::formatPercent(c.fraction)), c.text) << c.fraction;

    CProgressBar* bar = openProgress();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(str(bar->getStringAttribute(names::AttrTitle)), "Exporting");
    EXPECT_EQ(str(bar->getStringAttribute(names::AttrOpener)), "ui.main-window.top");
    // The progress window takes over the actual position of the main window, and its opener
    // attribute names the view it was created from.
    EXPECT_DOUBLE_EQ(bar->getDoubleAttribute(names::AttrWindowX), mainWindow->getDoubleAttribute(names::AttrActualX));
    ASSERT_EQ(errorLines(bar->setCurrentProgress(0.123456)), "");
    ASSERT_EQ(errorLines(bar->setOverallProgress(0.5)), "");
    ASSERT_EQ(errorLines(bar->setCaption(CString("Band 3 of 8"))), "");
    // The two fills are set apart from each other: the current one has 12.3456% while the overall
    // one has 50%.
    EXPECT_EQ(str(barWidth(bar, ".current.fill")), "12.3456%");
    EXPECT_EQ(str(barWidth(bar, ".overall.fill")), "50.0000%");
    EXPECT_EQ(str(bar->getStringAttribute(names::AttrCurrentCaption)), "Band 3 of 8");
    EXPECT_FALSE(bar->getIsCancelled());
}

TEST_F(WinDragTest, APausedUpdateWaitsForTheUserToResumeOrCancel) {
    CProgressBar* bar = openProgress();
    ASSERT_NE(bar, nullptr);
    CWindowRenderer* window = renderer(str(bar->getFullName()));
    ASSERT_NE(window, nullptr);
    // This click is pumped, so the bar is paused before any progress is reported.
    click(window, 20, 60);
    ASSERT_TRUE(bar->getIsPaused());
    // The second click on pause is still to come when the update begins waiting.
    native(window)->press(platform::ButtonLeft);
    // Nothing pumps this press and release, so they are still queued when the next call starts.
    // That call has to process events while it waits; without the queued click nothing would end
    // the pause.
    native(window)->release(platform::ButtonLeft);
    ASSERT_EQ(errorLines(bar->setCurrentProgress(0.3)), "");
    EXPECT_FALSE(bar->getIsPaused());
    EXPECT_FALSE(bar->getIsCancelled());

    // Cancel ends a pause as well.
    click(window, 20, 60);
    ASSERT_TRUE(bar->getIsPaused());
    // The pointer moves from the pause button to the cancel button. Again the input stays queued,
    // to be delivered inside the waiting call.
    native(window)->moveTo(70, 60);
    native(window)->press(platform::ButtonLeft);
    native(window)->release(platform::ButtonLeft);
    ASSERT_EQ(errorLines(bar->setCurrentProgress(0.4)), "");
    // Cancelling clears the pause too, and the flag tells the caller why the wait ended.
    EXPECT_FALSE(bar->getIsPaused());
    EXPECT_TRUE(bar->getIsCancelled());
}

TEST_F(WinDragTest, APausedUpdateMadeWhileInputIsDeliveredDoesNotWait) {
    CProgressBar* bar = openProgress();
    ASSERT_NE(bar, nullptr);
    CWindowRenderer* window = renderer(str(bar->getFullName()));
    click(window, 20, 60);
    ASSERT_TRUE(bar->getIsPaused());
    // The driver's press asks for progress from inside the delivery of the input.
    native(window)->moveTo(120, 60);
    native(window)->press(platform::ButtonLeft);
    // This delivers the press, whose handler reports progress of 0.25 on a paused bar. Waiting
    // there would hold up the very delivery that has to bring the click to resume, so the call
    // must return.
    EXPECT_TRUE(shared->processApplicationEvents(false, 10));
    // The progress is written although the bar is paused, and the pause itself stays in force for
    // the next update.
    EXPECT_EQ(str(barWidth(bar, ".current.fill")), "25.0000%");
    EXPECT_TRUE(bar->getIsPaused());
    EXPECT_FALSE(bar->getIsCancelled());
}

TEST_F(WinDragTest, ClosingTheProgressWindowSetsTheSharedCancelFlag) {
    CProgressBar* bar = openProgress();
    ASSERT_NE(bar, nullptr);
    CRefCountVariable<bool> cancel(false);
    bar->attachCancelFlag(cancel);
    // The test and the bar each hold a reference to the same flag, so it can still be read after
    // the window has gone.
    EXPECT_EQ(cancel.getRefCount(), 2u);
    ASSERT_EQ(errorLines(bar->close()), "");
    // The window is gone only once the events have settled; the lookup and the reference count
    // below rely on that.
    settle();
    EXPECT_EQ(root->findObject(CString("ui.main-window.top.progress-bar")), nullptr);
    // Closing the window counts as cancelling, which an operation holding the flag can see without
    // touching the bar.
    EXPECT_TRUE(cancel.get());
    // The count is back to 1, so the bar has let go of its reference.
    EXPECT_EQ(cancel.getRefCount(), 1u);
}

} // namespace
} // namespace zek::test::win_drag_test
