// The forms layer against the rules of the forms run time: load and unload,
// the events raised by code and by the user, their nesting and order, timers,
// the end of the program, close boxes, and places in twips. Event sequences
// are recorded and compared as a whole. Timers count a clock the tests step.
#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/form_runtime.h"
#include "tests/support/manual_clock.h"

using namespace platform;

namespace {

// Control designs for the Probe form. Each place is left, top, width and height in twips, measured
// from the client area, or from the frame for a control whose container is Frame1. Label1 takes
// tab index 0, but the focus test expects Command1, at index 1, to get the focus first. Option1
// and Option2 sit in Frame1 and Option3 on the form, which gives two option groups. Image1's
// picture path points at nothing. Text3 is hidden, and Timer1 is disabled with an interval of 20.
const std::array kProbeControls{
    ControlDesign{.name = "Label1",
                  .kind = ControlKind::Label,
                  .place = {120, 0, 1455, 255},
                  .caption = "Probe",
                  .tabIndex = 0},
    ControlDesign{.name = "Text1",
                  .kind = ControlKind::TextBox,
                  .place = {120, 120, 1455, 285},
                  .caption = "design text",
                  .tabIndex = 2},
    ControlDesign{.name = "Text2",
                  .kind = ControlKind::TextBox,
                  .place = {120, 480, 1455, 855},
                  .caption = "a\r\nb",
                  .tabIndex = 3,
                  .multiLine = true},
    ControlDesign{.name = "Check1",
                  .kind = ControlKind::CheckBox,
                  .place = {1800, 120, 1215, 255},
                  .caption = "Flag",
                  .tabIndex = 4},
    ControlDesign{.name = "Frame1",
                  .kind = ControlKind::Frame,
                  .place = {1800, 600, 2400, 1200},
                  .caption = "Group",
                  .tabIndex = 5},
    ControlDesign{.name = "Option1",
                  .kind = ControlKind::OptionButton,
                  .container = "Frame1",
                  .place = {120, 240, 975, 255},
                  .caption = "One",
                  .tabIndex = 6},
    ControlDesign{.name = "Option2",
                  .kind = ControlKind::OptionButton,
                  .container = "Frame1",
                  .place = {120, 600, 975, 255},
                  .caption = "Two",
                  .tabIndex = 7},
    ControlDesign{.name = "Option3",
                  .kind = ControlKind::OptionButton,
                  .place = {1800, 1920, 975, 255},
                  .caption = "Three",
                  .tabIndex = 8},
    ControlDesign{.name = "Command1",
                  .kind = ControlKind::CommandButton,
                  .place = {120, 2400, 1215, 375},
                  .caption = "Go",
                  .tabIndex = 1},
    ControlDesign{.name = "List1",
                  .kind = ControlKind::ListBox,
                  .place = {120, 2880, 1575, 645},
                  .tabIndex = 9},
    ControlDesign{.name = "Image1",
                  .kind = ControlKind::Image,
                  .place = {3000, 2400, 975, 975},
                  .picture = ":/no/such/picture.bmp"},
    ControlDesign{.name = "Text3",
                  .kind = ControlKind::TextBox,
                  .place = {1800, 2400, 975, 285},
                  .tabIndex = 10,
                  .visible = false},
    ControlDesign{.name = "Timer1", .kind = ControlKind::Timer, .interval = 20, .enabled = false},
};

// Two top-level entries. mnuFile has three children, one of them the "-" separator. mnuHelp has
// none, so the menu test expects it to stand in the bar without a drop-down.
const std::array kProbeMenus{
    MenuDesign{.name = "mnuFile", .caption = "&File"},
    MenuDesign{.name = "mnuOpen", .caption = "Open", .parent = "mnuFile"},
    MenuDesign{.name = "mnuSep", .caption = "-", .parent = "mnuFile"},
    MenuDesign{.name = "mnuQuit", .caption = "&Quit", .parent = "mnuFile"},
    MenuDesign{.name = "mnuHelp", .caption = "&Help"},
};

// The client area is 1440, 1440, 4800, 4200 twips. At 15 twips a pixel that is 96, 96, 320, 280
// pixels, the values checked in placesAndSizesAreInTwips.
const FormDesign kProbe{.name = "Probe",
                        .caption = "Probe",
                        .clientArea = {1440, 1440, 4800, 4200},
                        .backColor = kBlack,
                        .controls = kProbeControls,
                        .menus = kProbeMenus};

// Unlike Probe's timer, Other's timer is enabled in the design with an interval of 30. While Other
// is loaded, it ticks once in each 30 clock units the tests step.
const std::array kOtherControls{
    ControlDesign{.name = "Image1", .kind = ControlKind::Image, .place = {0, 0, 600, 600}},
    ControlDesign{.name = "Timer1", .kind = ControlKind::Timer, .interval = 30, .enabled = true},
};

// Other is placed away from Probe and carries only an image and a timer.
const FormDesign kOther{.name = "Other",
                        .caption = "Other",
                        .clientArea = {7200, 1440, 1500, 1500},
                        .controls = kOtherControls};

using Log = std::vector<std::string>;

// A run time with the two test forms; `attach` adds each test's handlers.
struct Rig {
    // Declared before runtime. Members are built in declaration order, so the clock exists when
    // runtime is handed it.
    ManualClock clock;
    // Timers count this clock rather than wall time. Each advance() the test makes is what lets
    // ticks fall due.
    FormRuntime runtime{clock};
    // Handlers append entries here, and tests compare the whole sequence so that order and nesting
    // are checked together.
    Log log;
    // Counts emissions of FormRuntime::finished. A test reads it to see whether, and how many
    // times, the program has ended.
    std::unique_ptr<QSignalSpy> finished;

    // Registers both forms, each with its optional handler attacher; an empty attacher adds no
    // handlers. The spy is made only after registration, once the runtime is fully set up.
    explicit Rig(FormRuntime::CodeAttacher probeCode = {},
                 FormRuntime::CodeAttacher otherCode = {}) {
        runtime.registerForm(kProbe, std::move(probeCode));
        runtime.registerForm(kOther, std::move(otherCode));
        finished = std::make_unique<QSignalSpy>(&runtime, &FormRuntime::finished);
    }
    // Records one log entry in the order handlers run.
    void note(std::string entry) { log.push_back(std::move(entry)); }
};

// find() is dereferenced unchecked, so the name must be a control in the loaded form's design.
QWidget* widgetOf(Form& form, const char* name) {
    return form.find(name)->widget();
}

// What a window system delivers for a double-click: the second press comes
// as a double-click event, not as a press.
void doubleClickAt(QWidget* widget, QPoint at) {
    // The event carries both positions: local to the widget and the same point mapped to screen
    // coordinates.
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    // Press, release, double-click, release. The double-click event stands in for the second
    // press.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The left button counts as held during press and double-click events, and as released in
        // release events.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, local, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent delivers each event at once to the widget, in the order listed, without going
        // through the event queue.
        QApplication::sendEvent(widget, &event);
    }
}

// A full press and release at the widget's centre, as QTest delivers it.
void clickCentre(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

}  // namespace

// QTest runs each private slot as a test. initTestCase runs once before them, and each test builds
// its own Rig.
class FormsRuntimeTest : public QObject {
    Q_OBJECT

  private slots:
    // Applies the application look and typeface substitutes once, for all tests. The pixel sizes
    // checked later are measured under this setup.
    void initTestCase() {
        applyApplicationLook();
        installTypefaceSubstitutes();
    }

    // Probe is registered again here. The logged Load entry shows the handlers from this later
    // attacher are the ones that run.
    void loadRunsTheLoadHandlerBeforeReturningAndOnlyOnce() {
        Rig rig;
        rig.runtime.registerForm(kProbe, [&rig](Form& form) {
            // Inside Load, the form already reports itself loaded but not yet visible: "loaded=1
            // visible=0".
            form.onLoad([&rig, &form] {
                rig.note("Load loaded=" + std::to_string(form.isLoaded()) +
                         " visible=" + std::to_string(form.visible()));
            });
        });
        // Both the single Load entry before "load returned" and the same address from a second
        // load show Load runs synchronously and only once.
        Form& first = rig.runtime.load("Probe");
        rig.note("load returned");
        Form& second = rig.runtime.load("Probe");
        QCOMPARE(&first, &second);
        QCOMPARE(rig.log, (Log{"Load loaded=1 visible=0", "load returned"}));
        // Loading alone does not show the window.
        QVERIFY(!first.window()->isVisible());
        QVERIFY(rig.runtime.isLoaded("Probe"));
        QVERIFY(!rig.runtime.isLoaded("Other"));
    }

    // Every value changed here differs from the design, so the reloaded form's values show the
    // fresh start.
    void unloadDropsControlStateAndTheNextLoadStartsFromTheDesign() {
        Rig rig;
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        form.textBox("Text1").setText("typed");
        form.checkBox("Check1").setValue(1);
        form.optionButton("Option1").setValue(true);
        form.listBox("List1").addItem("item");
        // QPointer becomes null when the Form object is destroyed. The test uses it to watch when
        // the retired form goes away.
        QPointer<Form> old(&form);

        // Right after unload the old Form still exists, since old is dereferenced next, but its
        // window is hidden.
        rig.runtime.unload("Probe");
        QVERIFY(!rig.runtime.isLoaded("Probe"));
        QVERIFY(!old->window()->isVisible());
        // A second unload of a form that is not loaded must be harmless.
        rig.runtime.unload("Probe");  // not loaded: nothing happens

        // A new Form object, not the retired one, with design values and a list with nothing
        // selected (index -1).
        Form& again = rig.runtime.load("Probe");
        QVERIFY(&again != old.data());
        QCOMPARE(again.textBox("Text1").text(), QString("design text"));
        QCOMPARE(again.checkBox("Check1").value(), 0);
        QVERIFY(!again.optionButton("Option1").value());
        QCOMPARE(again.listBox("List1").listCount(), 0);
        QCOMPARE(again.listBox("List1").listIndex(), -1);
        QVERIFY(!again.visible());
        // qWait(0) spins the event loop. Destruction of the retired form is checked only after
        // that.
        QTest::qWait(0);
        QVERIFY(old.isNull());  // the retired form is gone once back in the event loop
    }

    // Two points are shown here. Change is raised synchronously inside the Click handler, even
    // after the box is hidden. Writing the same text again still raises Change, unlike a check
    // box's Value.
    void writingTextRaisesChangeAtOnceAlsoWhileHidden() {
        Rig rig([&rig](Form& form) {
            form.textBox("Text1").onChange([&rig, &form] {
                rig.note("Change " + form.textBox("Text1").text().toStdString());
            });
            form.commandButton("Command1").onClick([&rig, &form] {
                rig.note("Click {");
                form.textBox("Text1").setText("x");
                // Hiding the box does not stop the next writes from raising Change.
                form.textBox("Text1").setVisible(false);
                form.textBox("Text1").setText("y");
                form.textBox("Text1").setText("y");
                rig.note("Click }");
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        clickCentre(widgetOf(form, "Command1"));
        QCOMPARE(rig.log, (Log{"Click {", "Change x", "Change y", "Change y", "Click }"}));
    }

    // Each typed character raises its own Change, with the text as it stands after that character.
    void userTypingRaisesChangeForEachEdit() {
        Rig rig([&rig](Form& form) {
            form.textBox("Text1").onChange([&rig, &form] {
                rig.note("Change " + form.textBox("Text1").text().toStdString());
            });
            form.textBox("Text2").onChange([&rig] { rig.note("Change Text2"); });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        auto* line = widgetOf(form, "Text1");
        // Focus and End put the cursor after "design text", so the log reads "design text!" and
        // then "design text!?".
        line->setFocus();
        QTest::keyClick(line, Qt::Key_End);
        QTest::keyClicks(line, "!?");
        // The key goes straight to Text2's widget, a multi-line box, without moving focus there
        // first.
        QTest::keyClick(widgetOf(form, "Text2"), Qt::Key_Z);
        QCOMPARE(rig.log, (Log{"Change design text!", "Change design text!?", "Change Text2"}));
    }

    // A multi-line box shows each line end as one character, whether it was given as \n, \r or
    // \r\n. text() must give back the given line ends and characters, changed only where keys were
    // typed.
    void multiLineTextGivesBackWhatItWasGivenWithOnlyTheTypedEdits() {
        Rig rig;
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        TextBox& text = form.textBox("Text2");
        // The design's "a\r\nb" comes back with its \r\n intact before anything is typed.
        QCOMPARE(text.text(), QString("a\r\nb"));  // its design text
        // The cast relies on a multi-line TextBox's widget being a QPlainTextEdit.
        auto* view = static_cast<QPlainTextEdit*>(text.widget());
        // A non-breaking space goes into the given texts, and the cases expect it back unchanged,
        // not turned into a plain space.
        const QString nbsp(QChar(0x00A0));

        // Text given, where the cursor is put (a position on screen, where
        // each line end is one character), the keys typed, the text then.
        struct Case {
            QString given;
            // On screen, "a\nb<nbsp>c\rd" is a0, end1, b2, nbsp3, c4, end5, d6. Cursor 6 sits
            // before d, so Backspace removes the \r and gives "a\nb<nbsp>cd".
            int cursor;
            std::vector<QKeyCombination> keys;
            QString expected;
        };
        // Return, with or without Shift, inserts "\r\n". In "a\r\n\nb", cursor 2 lies between the
        // \r\n and the \n, so Return, Backspace and Delete act on the right one. Ctrl+Z restores
        // the given text; Ctrl+A followed by Z leaves only "z".
        const std::vector<Case> cases{
            {"a\nb" + nbsp + "c\rd", 0, {}, "a\nb" + nbsp + "c\rd"},
            {"a\nb" + nbsp + "c\rd", 1, {Qt::Key_X}, "ax\nb" + nbsp + "c\rd"},
            {"a\nb" + nbsp + "c\rd", 6, {Qt::Key_Backspace}, "a\nb" + nbsp + "cd"},
            {"a\nb", 1, {Qt::Key_Return}, "a\r\n\nb"},
            {"a\nb", 1, {Qt::ShiftModifier | Qt::Key_Return}, "a\r\n\nb"},
            // Edits apart leave what lies between them as it was.
            {"a\nb\rc",
             1,
             {Qt::Key_X, Qt::ControlModifier | Qt::Key_End, Qt::Key_Return, Qt::Key_Y},
             "ax\nb\rc\r\ny"},
            // Between two kinds of line end, the edit lands where it was made.
            {"a\r\n\nb", 2, {Qt::Key_Return}, "a\r\n\r\n\nb"},
            {"a\r\n\nb", 2, {Qt::Key_Backspace}, "a\nb"},
            {"a\r\n\nb", 2, {Qt::Key_Delete}, "a\r\nb"},
            // Typed and taken back: the text as it was given.
            {"a\rb", 1, {Qt::Key_Delete, Qt::ControlModifier | Qt::Key_Z}, "a\rb"},
            {"a\rb", 0, {Qt::ControlModifier | Qt::Key_A, Qt::Key_Z}, "z"},
        };
        // Cases run in turn on the same box; setText starts each case from its given text.
        for (const Case& c : cases) {
            text.setText(c.given);
            // textCursor() returns a copy, so the moved cursor must be set back on the view before
            // keys are typed.
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(c.cursor);
            view->setTextCursor(cursor);
            // Each key is sent with its modifiers, so Ctrl+End, Ctrl+Z, Ctrl+A and Shift+Return
            // arrive as combinations.
            for (QKeyCombination k : c.keys) QTest::keyClick(view, k.key(), k.keyboardModifiers());
            QCOMPARE(text.text(), c.expected);
        }
    }

    // Unlike a text box, Click is raised only when the value actually changes. It is raised for
    // code and user alike, and also while the box is hidden.
    void checkBoxRaisesClickOnEveryValueChangeByCodeOrUser() {
        Rig rig([&rig](Form& form) {
            form.checkBox("Check1").onClick([&rig, &form] {
                rig.note("Click " + std::to_string(form.checkBox("Check1").value()));
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        CheckBox& check = form.checkBox("Check1");
        check.setValue(1);
        check.setValue(1);  // no change, no Click
        check.setValue(0);
        // Two user clicks toggle the value 0 to 1, then 1 to 0, and each logs a Click.
        clickCentre(check.widget());
        clickCentre(check.widget());
        check.setVisible(false);
        check.setValue(1);  // hidden boxes raise Click too
        QCOMPARE(rig.log, (Log{"Click 1", "Click 0", "Click 1", "Click 0", "Click 1"}));
    }

    // Setting true, by code or by click, raises Click only when the button was not selected
    // before. Clearing raises nothing.
    void optionButtonRaisesClickOnlyWhenItWasNotSelected() {
        Rig rig([&rig](Form& form) {
            for (const char* name : {"Option1", "Option2", "Option3"}) {
                form.optionButton(name).onClick(
                    [&rig, name] { rig.note(std::string(name) + " Click"); });
            }
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        OptionButton& one = form.optionButton("Option1");
        OptionButton& two = form.optionButton("Option2");
        OptionButton& three = form.optionButton("Option3");

        // Option3 is in the form's own group, so selecting it leaves the frame's pair alone.
        three.setValue(true);
        one.setValue(true);
        one.setValue(true);         // already selected: nothing
        clickCentre(one.widget());  // the user's click on the selected one: nothing
        // Clicking Option2 clears Option1, but no Click is logged for Option1 because clearing
        // raises nothing.
        clickCentre(two.widget());
        QCOMPARE(rig.log, (Log{"Option3 Click", "Option1 Click", "Option2 Click"}));
        // One group per container: the frame's pair does not touch Option3.
        QVERIFY(!one.value());
        QVERIFY(two.value());
        QVERIFY(three.value());

        // The arrow keys move the selection within the group and raise Click.
        rig.log.clear();
        // Down from Option2 lands on Option1, the only other button in the frame's group. It
        // selects Option1, raises its Click, and moves the focus there.
        QTest::keyClick(two.widget(), Qt::Key_Down);
        QVERIFY(one.value());
        QVERIFY(!two.value());
        QCOMPARE(form.window()->focusWidget(), one.widget());  // the focus moved with it
        QCOMPARE(rig.log, (Log{"Option1 Click"}));

        // Logging is unchanged after clearing Option2, which holds no selection at this point.
        two.setValue(false);  // clearing raises nothing
        QCOMPARE(rig.log, (Log{"Option1 Click"}));
    }

    // The chain option Click -> text Change -> option Value = true ends after
    // one pass, every handler nested in the one whose change raised it.
    void nestedHandlersRunAtOnceAndTheOptionRuleEndsTheChain() {
        // The Click handler writes "s" into Text1. Text1's Change handler then selects Option1.
        Rig rig([&rig](Form& form) {
            form.optionButton("Option1").onClick([&rig, &form] {
                rig.note("Option1 Click {");
                form.textBox("Text1").setText("s");
                rig.note("Option1 Click }");
            });
            form.textBox("Text1").onChange([&rig, &form] {
                rig.note("Text1 Change {");
                // On the first pass Option1 is already selected when Change asks for it, so no
                // Click is raised and the chain stops after one Change.
                if (form.textBox("Text1").text() == "s")
                    form.optionButton("Option1").setValue(true);
                rig.note("Text1 Change }");
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        clickCentre(widgetOf(form, "Option1"));
        QCOMPARE(rig.log,
                 (Log{"Option1 Click {", "Text1 Change {", "Text1 Change }", "Option1 Click }"}));

        // Filling the box from outside, the way the data control does.
        rig.log.clear();
        // Selecting Option2 clears Option1, and Option2 has no handler here. Writing "s" therefore
        // nests: Change, then Option1 Click because Option1 was not selected, then Change again
        // because the text is rewritten, and there the already-selected Option1 ends the chain.
        form.optionButton("Option2").setValue(true);
        form.textBox("Text1").setText("s");
        QCOMPARE(rig.log, (Log{"Text1 Change {", "Option1 Click {", "Text1 Change {",
                               "Text1 Change }", "Option1 Click }", "Text1 Change }"}));
    }

    // Trace: enabled at 60 with interval 20, ticks fall at 80, 100 and 120 up to 130. Re-enabled
    // at 135, it ticks at 155. The interval is set to 50 at 165, so the next tick is at 215.
    void timerTicksEveryIntervalFromWhenItIsEnabled() {
        std::vector<int64_t> ticks;
        Rig rig([&](Form& form) {
            // The recorded times are the due moments (80, 100, 120), not the end of each advance.
            // So the clock reads each tick's own time while its handler runs.
            form.timer("Timer1").onTimer([&] { ticks.push_back(rig.clock.now()); });
        });
        Form& form = rig.runtime.load("Probe");
        Timer& timer = form.timer("Timer1");
        rig.clock.advance(60);
        // Sixty units pass with the design's disabled timer, and no tick is raised.
        QVERIFY(ticks.empty());  // disabled in the design: silent

        timer.setEnabled(true);  // at 60
        rig.clock.advance(70);
        QCOMPARE(ticks, (std::vector<int64_t>{80, 100, 120}));

        // Enabling again, or a new interval, counts afresh from that moment.
        rig.clock.advance(5);
        timer.setEnabled(true);  // at 135
        rig.clock.advance(30);
        timer.setInterval(50);  // at 165
        rig.clock.advance(60);
        QCOMPARE(ticks, (std::vector<int64_t>{80, 100, 120, 155, 215}));

        ticks.clear();
        // Interval 0 keeps an enabled timer silent for the following 100 units.
        timer.setInterval(0);  // silent, though enabled
        rig.clock.advance(100);
        timer.setInterval(20);
        // Disabling right after setting a new interval leaves the timer silent.
        timer.setEnabled(false);
        rig.clock.advance(100);
        QVERIFY(ticks.empty());
    }

    // Fifty ticks fall due while the handler runs: they wait for it and
    // count as one.
    void ticksThatFallDueDuringAHandlerWaitUntilItHasReturnedAsOne() {
        // With interval 1, fifty ticks fall due during the advance inside the Click handler.
        Rig rig([&rig](Form& form) {
            form.timer("Timer1").onTimer([&rig] { rig.note("tick"); });
            form.commandButton("Command1").onClick([&rig, &form] {
                rig.note("Click {");
                form.timer("Timer1").setInterval(1);
                form.timer("Timer1").setEnabled(true);
                // The clock moves while the handler runs. None of the due ticks may run until
                // Click has returned, and then they count as one.
                rig.clock.advance(50);
                rig.note("Click }");
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        clickCentre(widgetOf(form, "Command1"));
        QCOMPARE(rig.log, (Log{"Click {", "Click }", "tick"}));
        // After the merged tick, timing goes on from there: two more units bring two more ticks.
        rig.clock.advance(2);
        QCOMPARE(rig.log, (Log{"Click {", "Click }", "tick", "tick", "tick"}));
    }

    // The nested click is held back. Inside the handler Check1 still reads 0, and the Click and
    // new value 1 follow after "Click }".
    void aUserEventDuringAHandlerWaitsUntilItHasReturned() {
        Rig rig([&rig](Form& form) {
            form.checkBox("Check1").onClick([&rig] { rig.note("Check1 Click"); });
            form.commandButton("Command1").onClick([&rig, &form] {
                rig.note("Click {");
                // The click is injected while Command1's handler is still running, as a user click
                // made mid-handler.
                clickCentre(widgetOf(form, "Check1"));  // the user clicks while it runs
                rig.note("Check1 value " + std::to_string(form.checkBox("Check1").value()));
                rig.note("Click }");
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        clickCentre(widgetOf(form, "Command1"));
        QCOMPARE(rig.log, (Log{"Click {", "Check1 value 0", "Click }", "Check1 Click"}));
        QCOMPARE(form.checkBox("Check1").value(), 1);
    }

    // The handler keeps running after its own form is unloaded. isLoaded reads 0 inside it, and
    // writes to the form's controls raise nothing, so no "Change" is logged.
    void unloadInsideTheFormsOwnHandlerLetsItRunToItsEnd() {
        QPointer<Form> probe;
        Rig rig([&](Form& form) {
            // Holds the Form as a QPointer, so the test can see it destroyed after the handler
            // ends.
            probe = &form;
            form.textBox("Text1").onChange([&rig] { rig.note("Change"); });
            form.commandButton("Command1").onClick([&rig, &form] {
                rig.note("Click {");
                form.runtime().unload("Probe");
                rig.note("loaded " + std::to_string(form.isLoaded()));
                form.textBox("Text1").setText("after");  // its handlers are gone with the form
                rig.note("Click }");
            });
        });
        // With Other loaded, unloading Probe does not end the program, so finished stays at 0.
        rig.runtime.load("Other");  // keeps the program running
        rig.runtime.load("Probe").setVisible(true);
        clickCentre(widgetOf(*probe, "Command1"));
        QCOMPARE(rig.log, (Log{"Click {", "loaded 0", "Click }"}));
        QVERIFY(!rig.runtime.isLoaded("Probe"));
        QCOMPARE(rig.finished->count(), 0);
        // QTRY_VERIFY spins the event loop until the unloaded form has been destroyed.
        QTRY_VERIFY(probe.isNull());
    }

    // end() closes both windows and unloads all forms at once. The handler that called it still
    // finishes, but the Click raised by its later setValue does not run, and Other's timer stops.
    void endClosesEveryWindowAtOnceAndRunsNoFurtherHandler() {
        int otherTicks = 0;
        Rig rig(
            [&rig](Form& form) {
                form.checkBox("Check1").onClick([&rig] { rig.note("Check1 Click"); });
                form.commandButton("Command1").onClick([&rig, &form] {
                    rig.note("Click {");
                    form.runtime().end();
                    form.checkBox("Check1").setValue(1);
                    rig.note("Click }");
                });
            },
            [&otherTicks](Form& form) {
                form.timer("Timer1").onTimer([&otherTicks] { ++otherTicks; });
            });
        // Other's design timer ticks once in the first 30 units, which confirms it is running
        // before end().
        Form& other = rig.runtime.load("Other");
        other.setVisible(true);
        Form& probe = rig.runtime.load("Probe");
        probe.setVisible(true);
        rig.clock.advance(30);
        QCOMPARE(otherTicks, 1);
        clickCentre(widgetOf(probe, "Command1"));
        // "Check1 Click" is missing even though the value changed to 1 after end().
        QCOMPARE(rig.log, (Log{"Click {", "Click }"}));
        QCOMPARE(rig.finished->count(), 1);
        QVERIFY(rig.runtime.hasEnded());
        QVERIFY(rig.runtime.loadedForms().empty());
        QVERIFY(!probe.window()->isVisible());
        QVERIFY(!other.window()->isVisible());
        // A hundred more units bring no tick, so the ended program's timers are stopped.
        rig.clock.advance(100);
        QCOMPARE(otherTicks, 1);
    }

    // Unloading Probe inside its own handler leaves no forms for a moment, yet hasEnded reads 0.
    // Loading Other before the handler returns keeps the program going.
    void theProgramEndsWhenTheLastFormIsUnloaded() {
        Rig rig([&rig](Form& form) {
            form.commandButton("Command1").onClick([&rig, &form] {
                form.runtime().unload("Probe");
                rig.note("Probe unloaded, ended " + std::to_string(rig.runtime.hasEnded()));
                form.runtime().load("Other").setVisible(true);
            });
        });
        Form& probe = rig.runtime.load("Probe");
        probe.setVisible(true);
        // Inside a handler the program survives a moment without forms.
        clickCentre(widgetOf(probe, "Command1"));
        QCOMPARE(rig.log, (Log{"Probe unloaded, ended 0"}));
        QCOMPARE(rig.finished->count(), 0);

        // A hidden, loaded form keeps the program running, also after its
        // timer's handler has returned.
        rig.runtime.find("Other")->setVisible(false);
        // Fifty units cover one tick of Other's 30-unit timer. No handler is attached to it here.
        rig.clock.advance(50);
        // The pending events are processed so that any deferred end would have happened before
        // finished is checked.
        QCoreApplication::processEvents();
        QCOMPARE(rig.finished->count(), 0);
        // Unloading the last loaded form outside a handler ends the program at once: one finished
        // and hasEnded true.
        rig.runtime.unload("Other");
        QCOMPARE(rig.finished->count(), 1);
        QVERIFY(rig.runtime.hasEnded());
    }

    // Closing the window inside a handler leaves the form loaded until the handler returns
    // ("loaded 1"); after that it is unloaded and hidden. Other is still loaded, so the program
    // goes on.
    void aCloseBoxUnloadsTheFormBetweenHandlers() {
        Rig rig([&rig](Form& form) {
            form.commandButton("Command1").onClick([&rig, &form] {
                form.window()->close();
                rig.note("after close, loaded " + std::to_string(form.isLoaded()));
            });
        });
        rig.runtime.load("Other").setVisible(true);
        Form& probe = rig.runtime.load("Probe");
        probe.setVisible(true);
        clickCentre(widgetOf(probe, "Command1"));
        QCOMPARE(rig.log, (Log{"after close, loaded 1"}));
        QVERIFY(!rig.runtime.isLoaded("Probe"));
        QVERIFY(!probe.window()->isVisible());
        QCOMPARE(rig.finished->count(), 0);

        // Outside any handler, closing the last form's window unloads it and ends the program.
        rig.runtime.find("Other")->window()->close();
        QVERIFY(!rig.runtime.isLoaded("Other"));
        QCOMPARE(rig.finished->count(), 1);
    }

    // Each user click raises Click, even on the selected item. A double-click raises one. A key
    // raises Click only when it moves the selection, and a selection made by code raises nothing.
    void listBoxRaisesClickForEveryUserSelection() {
        Rig rig([&rig](Form& form) {
            form.listBox("List1").onClick([&rig, &form] {
                rig.note("Click " + std::to_string(form.listBox("List1").listIndex()));
            });
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        ListBox& list = form.listBox("List1");
        for (const char* item : {"'Vorr", "Command", "Mission"}) list.addItem(item);
        QCOMPARE(list.listCount(), 3);
        QCOMPARE(list.list(2), QString("Mission"));
        QCOMPARE(list.listIndex(), -1);

        auto* view = static_cast<QListWidget*>(list.widget());
        // All three items fit the 645-twip box with the default font.
        QVERIFY(view->visualItemRect(view->item(2)).bottom() < view->viewport()->height());
        // Gives the centre of a row's item in viewport coordinates, where the mouse events are
        // sent.
        const auto itemAt = [view](int row) {
            return view->visualItemRect(view->item(row)).center();
        };

        // A click picks its item, the selected one too; a double-click picks
        // once, by its first press; a key raises Click only when it moves the
        // selection.
        struct Case {
            const char* action;
            int before;
            std::function<void()> act;
            Log clicks;
        };
        // key, click and doubleClick build callables, so each case holds its own action.
        const auto key = [view](Qt::Key k) { return [view, k] { QTest::keyClick(view, k); }; };
        const auto click = [view, itemAt](int row) {
            return [view, itemAt, row] {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, itemAt(row));
            };
        };
        const auto doubleClick = [view, itemAt](int row) {
            return [view, itemAt, row] { doubleClickAt(view->viewport(), itemAt(row)); };
        };
        // The cases for Up, Home and Page Up on the first item, and Down, End and Page Down on the
        // last, leave the selection where it was and expect no Click.
        const std::vector<Case> cases{
            {"click, none selected", -1, click(1), {"Click 1"}},
            {"click on the selected item", 1, click(1), {"Click 1"}},
            {"click on another item", 1, click(2), {"Click 2"}},
            {"double-click on the selected item", 1, doubleClick(1), {"Click 1"}},
            {"double-click on another item", 0, doubleClick(2), {"Click 2"}},
            {"Up on the first item", 0, key(Qt::Key_Up), {}},
            {"Home on the first item", 0, key(Qt::Key_Home), {}},
            {"Page Up on the first item", 0, key(Qt::Key_PageUp), {}},
            {"Down on the last item", 2, key(Qt::Key_Down), {}},
            {"End on the last item", 2, key(Qt::Key_End), {}},
            {"Page Down on the last item", 2, key(Qt::Key_PageDown), {}},
            {"Up", 1, key(Qt::Key_Up), {"Click 0"}},
            {"Down", 1, key(Qt::Key_Down), {"Click 2"}},
            {"Home", 2, key(Qt::Key_Home), {"Click 0"}},
            {"End", 0, key(Qt::Key_End), {"Click 2"}},
            {"Page Down", 0, key(Qt::Key_PageDown), {"Click 2"}},
        };
        for (const Case& c : cases) {
            // The log is cleared after the start index is set, so only Clicks from the action
            // itself are compared.
            list.setListIndex(c.before);
            rig.log.clear();
            c.act();
            // On failure, the case's action name is shown as the message.
            QVERIFY2(rig.log == c.clicks, c.action);
        }

        rig.log.clear();
        // Clearing the selection by code, with -1, raises no Click and leaves nothing selected in
        // the view.
        list.setListIndex(-1);
        QVERIFY(rig.log.empty());
        QCOMPARE(list.listIndex(), -1);
        QVERIFY(view->selectedItems().isEmpty());
    }

    // A picture read from one form's image and set on another shares the same pixmap data, which
    // equal cache keys show. It is drawn stretched over the target control.
    void aPictureReadFromOneImageShowsOnAnotherForm() {
        Rig rig;
        Form& probe = rig.runtime.load("Probe");
        Form& other = rig.runtime.load("Other");
        // Image1's design path names no file, so its picture is null.
        QVERIFY(probe.image("Image1").picture().isNull());  // a missing picture shows nothing
        QPixmap picture(10, 20);
        picture.fill(Qt::red);
        other.image("Image1").setPicture(picture);
        probe.image("Image1").setPicture(other.image("Image1").picture());
        QCOMPARE(probe.image("Image1").picture().cacheKey(), picture.cacheKey());

        // Stretched to fill the control.
        const QImage shown = probe.image("Image1").widget()->grab().toImage();
        QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), QColor(Qt::red));
    }

    // Hiding the frame hides Option1's widget while Option1's own visible() stays true. Showing
    // the frame again brings the widget back.
    void hidingAFrameHidesItsControlsButNotTheirOwnVisible() {
        Rig rig;
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        form.frame("Frame1").setVisible(false);
        QVERIFY(!form.optionButton("Option1").widget()->isVisible());
        QVERIFY(form.optionButton("Option1").visible());
        form.frame("Frame1").setVisible(true);
        QVERIFY(form.optionButton("Option1").widget()->isVisible());
        // Text3 is hidden in its design, so visible() reads false.
        QVERIFY(!form.textBox("Text3").visible());  // hidden in the design
    }

    // The menu bar has two entries. File drops down with three items, one a separator; Help has no
    // children and so no drop-down. Triggering Help's bar entry raises its Click like any other
    // item.
    void menuEntriesRaiseClickAndDropDownsOpen() {
        Rig rig([&rig](Form& form) {
            for (const char* name : {"mnuOpen", "mnuQuit", "mnuHelp"}) {
                form.menu(name).onClick([&rig, name] { rig.note(std::string(name) + " Click"); });
            }
        });
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        // The menu bar is found as a child of the form's window.
        QMenuBar* bar = form.window()->findChild<QMenuBar*>();
        QVERIFY(bar != nullptr);
        const QList<QAction*> top = bar->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QString("&File"));
        QVERIFY(top[0]->menu() != nullptr);
        QCOMPARE(top[1]->text(), QString("&Help"));
        QVERIFY(top[1]->menu() == nullptr);
        const QList<QAction*> entries = top[0]->menu()->actions();
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries[1]->isSeparator());
        QVERIFY(form.menu("mnuSep").isSeparator());

        // Triggering each item's action in turn raises that menu's Click, in trigger order.
        form.menu("mnuOpen").action()->trigger();
        top[1]->trigger();
        form.menu("mnuQuit").action()->trigger();
        QCOMPARE(rig.log, (Log{"mnuOpen Click", "mnuHelp Click", "mnuQuit Click"}));
    }

    // Focus starts at Command1 (tab index 1) and then follows tab index order: Text1 2, Text2 3,
    // Check1 4, Option1 6, Option2 7, Option3 8, List1 9.
    void focusStartsAtTheFirstControlInTabOrderAndFollowsIt() {
        Rig rig;
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        // QTRY_VERIFY waits, since the focus arrives through the event loop after the window is
        // shown.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 QString("Command1"));  // Label1 takes none

        QStringList chain;
        QWidget* start = widgetOf(form, "Command1");
        QWidget* step = start;
        // Walks the focus chain once round, from Command1 back to Command1. It keeps only visible
        // widgets that take tab focus and are named after a control of this form, which filters
        // out inner widgets.
        do {
            if ((step->focusPolicy() & Qt::TabFocus) && step->isVisible() &&
                !step->objectName().isEmpty() &&
                form.find(step->objectName().toStdString()) != nullptr) {
                chain << step->objectName();
            }
            step = step->nextInFocusChain();
        } while (step != start);
        // Label1, Frame1 and Image1 are missing from the chain, as is Text3, which is hidden.
        QCOMPARE(chain, (QStringList{"Command1", "Text1", "Text2", "Check1", "Option1", "Option2",
                                     "Option3", "List1"}));
    }

    // 1440 twips are 96 pixels, so 15 twips make one pixel. Text1's 120, 120, 1455, 285 becomes 8,
    // 8, 97, 19.
    void placesAndSizesAreInTwips() {
        Rig rig;
        Form& form = rig.runtime.load("Probe");
        form.setVisible(true);
        // 1440 twips are an inch, 96 pixels; the client area, not the menu
        // bar, stands at the form's place.
        QCOMPARE(form.clientArea()->mapToGlobal(QPoint(0, 0)), QPoint(96, 96));
        // 4800 by 4200 twips divided by 15 gives 320 by 280 pixels.
        QCOMPARE(form.clientArea()->size(), QSize(320, 280));
        QCOMPARE(widgetOf(form, "Text1")->geometry(), QRect(8, 8, 97, 19));
        // Inside a frame, places count from the frame's corner.
        QCOMPARE(widgetOf(form, "Option2")->geometry(), QRect(8, 40, 65, 17));
        QCOMPARE(widgetOf(form, "Option2")->parentWidget()->objectName(), QString("Frame1"));
        // 8.25 points at 96 pixels per inch is 8.25 × 96 / 72 = 11 pixels.
        QCOMPARE(widgetOf(form, "Text1")->font().pixelSize(), 11);  // the default font, 8.25 points
    }
};

// QTEST_MAIN supplies main(). It creates the QApplication and runs this class's test slots.
QTEST_MAIN(FormsRuntimeTest)
#include "forms_runtime_test.moc"
