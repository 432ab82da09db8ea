// The editor window before any card type is chosen: its layout against the
// figures typed in here on their own, the state its Load handler leaves, and
// the two couplings of the 'Vorr side (speed options and Text9, the flags
// and their number boxes), driven by clicks on the real widgets.
#include <QAbstractButton>
#include <QDir>
#include <QFontInfo>
#include <QListWidget>
#include <QTest>
#include <vector>

#include "program_rig.h"

namespace {

// Fifteen twips make one pixel here, so a figure of 1440 twips, one inch, becomes 96 pixels.
constexpr int kTwipsPerPixel = 15;

// Each of the four figures is divided on its own with integer division, so a remainder is dropped;
// twips(1080, 1320, 1935, 285) gives left 72, top 88, width 129 and height 19.
QRect twips(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
            height / kTwipsPerPixel};
}

// One row of the layout table: each row is checked against the live control by
// everyControlStandsWhereItsFiguresSay. The place is relative to the control's parent, so Option1
// to Option3 give small figures inside Frame1.
struct Figure {
    const char* control;
    QRect place;          // in pixels of the container
    const char* caption;  // nullptr: the control has none to check
    int tabIndex;
    bool visibleAtStart;  // the control's own Visible after Load
};

// clang-format off
const std::vector<Figure> kFigures{
    {"Label3",   twips(480, 120, 855, 255),    "Card Type :",   36, true},
    {"List1",    twips(1440, 120, 1575, 645),  nullptr,         35, true},
    {"Image1",   twips(3600, 120, 975, 975),   nullptr,         -1, true},
    {"Command5", twips(120, 840, 1455, 315),   "Previous",      29, true},
    {"Command4", twips(1560, 840, 1455, 315),  "Next",          28, true},
    {"Label2",   twips(120, 1320, 975, 255),   "Card Name :",    5, true},
    {"Text1",    twips(1080, 1320, 1935, 285), nullptr,          0, true},
    {"Label5",   twips(120, 1680, 975, 255),   "Deplot Cost :",  8, true},
    {"Text3",    twips(1080, 1680, 1935, 285), nullptr,          7, true},
    {"Label4",   twips(120, 2040, 975, 255),   "Card Text :",    6, true},
    {"Text2",    twips(1080, 2040, 1935, 1005), nullptr,         1, true},
    {"Label1",   twips(120, 3120, 855, 255),   "Unique :",      32, true},
    {"Check4",   twips(1080, 3120, 1095, 255), "",              18, true},
    {"Command1", twips(120, 3600, 855, 495),   "Add Card",       2, true},
    {"Command2", twips(960, 3600, 975, 495),   "Delete Card",    3, true},
    {"Command3", twips(1920, 3600, 1095, 495), "Select House",   4, true},
    {"Command6", twips(120, 4080, 495, 495),   "First",         30, true},
    {"Label9",   twips(720, 4200, 1695, 255),  "Gearfront",     37, true},
    {"Command7", twips(2520, 4080, 495, 495),  "Last",          31, true},
    {"Check1",   twips(3240, 1320, 975, 255),  "Jumpjets",      15, false},
    {"Check3",   twips(3240, 1560, 1095, 255), "SURG",          17, false},
    {"Check2",   twips(3240, 1800, 1095, 255), "BLIP",          16, false},
    {"Check5",   twips(3240, 2040, 1215, 255), "Overheat",      19, false},
    {"Text7",    twips(4440, 2040, 495, 285),  nullptr,         20, false},
    {"Check6",   twips(3240, 2280, 1215, 255), "Alpha Strike",  21, false},
    {"Text8",    twips(4440, 2280, 495, 285),  nullptr,         22, false},
    {"Check7",   twips(3240, 2520, 855, 255),  "Missile",       33, false},
    {"Text10",   twips(4440, 2520, 495, 285),  nullptr,         34, false},
    {"Label6",   twips(3240, 3000, 495, 255),  "Power",          9, false},
    {"Label7",   twips(3840, 3000, 495, 255),  "Armor",         11, false},
    {"Label8",   twips(4440, 3000, 735, 255),  "Structure",     13, false},
    {"Text4",    twips(3240, 3240, 495, 285),  nullptr,         10, false},
    {"Text5",    twips(3840, 3240, 495, 285),  nullptr,         12, false},
    {"Text6",    twips(4440, 3240, 495, 285),  nullptr,         14, false},
    {"Frame1",   twips(3240, 3600, 1575, 855), "Speed",         23, false},
    {"Option1",  twips(120, 240, 735, 255),    "Slow",          24, true},
    {"Option2",  twips(120, 480, 855, 255),    "Medium",        25, true},
    {"Option3",  twips(840, 240, 615, 255),    "Fast",          26, true},
    {"Text9",    twips(4320, 4080, 375, 285),  nullptr,         27, false},
};
// clang-format on

QString captionOf(const platform::Control& control) {
    // A label's caption comes from the platform object. Frames and Qt buttons are handled below,
    // and anything else yields an empty string.
    if (auto* label = dynamic_cast<const platform::Label*>(&control)) return label->caption();
    // A frame paints its caption itself: read it from the form's design.
    if (control.kind() == platform::ControlKind::Frame) {
        // The frame is found by its name among the design's rows. If no row matches, the button
        // test below is tried next.
        for (const platform::ControlDesign& row : control.form().design().controls) {
            if (row.name == control.name())
                return QString::fromUtf8(row.caption.data(),
                                         static_cast<qsizetype>(row.caption.size()));
        }
    }
    // Check boxes and option buttons show their caption as the widget's text, so Check4's expected
    // "" is met by an empty text.
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget())) return button->text();
    return {};
}

// The client area is grabbed afresh on each call, so the colour reflects the window as it is
// painted now. The twip point is scaled by 15, so (2400, 1200) samples pixel (160, 80).
QColor pixelAt(const platform::Form& form, QPoint twipPoint) {
    const QImage image = form.clientArea()->grab().toImage();
    return image.pixelColor(twipPoint / kTwipsPerPixel);
}

}  // namespace

// Each slot builds its own ProgramRig and reaches Form2 itself, so no window state carries from
// one test to the next.
class EditorWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once, before any test slot creates a rig.
    void initTestCase() { ProgramRig::setUpApplication(); }

    // The screenshot is saved before any comparison, so a layout that fails still leaves an image
    // to look at.
    void everyControlStandsWhereItsFiguresSay() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        const platform::Form& editor = rig.form("Form2");
        // The folder is created first because saving into a missing directory fails the QVERIFY.
        QDir().mkpath(GF_SCREENSHOT_DIR);
        QVERIFY(editor.window()->grab().save(QString(GF_SCREENSHOT_DIR) + "/Form2-editor.png"));

        // The window's client area must start at 133, 72 pixels on screen and measure 341 by 308,
        // that is 1995, 1080, 5115 and 4620 twips over 15.
        QCOMPARE(editor.clientArea()->mapToGlobal(QPoint(0, 0)), QPoint(1995 / 15, 1080 / 15));
        QCOMPARE(editor.clientArea()->size(), QSize(5115 / 15, 4620 / 15));
        for (const Figure& figure : kFigures) {
            const platform::Control* control = editor.find(figure.control);
            QVERIFY2(control != nullptr, figure.control);
            // The geometry is compared exactly, so a control placed even one pixel off fails, with
            // its name as the message.
            QVERIFY2(control->widget()->geometry() == figure.place, figure.control);
            QVERIFY2(control->tabIndex() == figure.tabIndex, figure.control);
            QVERIFY2(control->visible() == figure.visibleAtStart, figure.control);
            if (figure.caption != nullptr) {
                QVERIFY2(captionOf(*control) == QString::fromUtf8(figure.caption), figure.control);
            }
        }
        // Three white lines: under the top band, down the middle, and over
        // the buttons of the left half.
        for (QPoint onLine : {QPoint(2400, 1200), QPoint(3120, 4500), QPoint(600, 3480)}) {
            // These are the points in twips: (2400, 1200) lies under the top band, (3120, 4500) on
            // the middle line and (600, 3480) over the left buttons.
            QCOMPARE(pixelAt(editor, onLine), QColor(Qt::white));
        }
        // Point (4800, 600) samples pixel (320, 40), which lies on none of the three lines.
        QCOMPARE(pixelAt(editor, QPoint(4800, 600)), QColor(Qt::black));  // the background

        // The data control lies below the client area and is never shown.
        const platform::DataControl& data = editor.dataControl("Data1");
        // The data control is checked for its properties only, since it is never shown. An empty
        // RecordSource means no table is open before a card type is chosen.
        QVERIFY(!data.visible());
        QCOMPARE(data.caption(), QString("Data1"));
        QCOMPARE(data.connect(), QString("Access"));
        QCOMPARE(data.databaseName(), QString("1.mdb"));
        QCOMPARE(data.recordSource(), QString());
        QVERIFY(!data.exclusive());
        QVERIFY(!data.readOnly());

        const QFont title = editor.find("Label9")->widget()->font();
        // QFontInfo reports the family that was actually resolved, so this fails when the Play
        // font is not available to Qt.
        QCOMPARE(QFontInfo(title).family(), QString("Play"));
        QCOMPARE(title.pixelSize(), 15);
        QVERIFY(title.bold());
        QCOMPARE(editor.find("Label9")->widget()->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        for (const char* box :
             {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"}) {
            QVERIFY2(
                editor.find(box)->widget()->palette().color(QPalette::Base) == QColor(Qt::white),
                box);
        }
    }

    void loadLeavesNoCardTypeChosenTheRightHalfHiddenAndTheFocusInTheName() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option9"));
        platform::Form& editor = rig.form("Form2");
        const platform::ListBox& list = editor.listBox("List1");
        // The list must hold the three card types in this order, with index -1, meaning none is
        // chosen.
        QCOMPARE(list.listCount(), 3);
        QCOMPARE(list.list(0), QString("'Vorr"));
        QCOMPARE(list.list(1), QString("Command"));
        QCOMPARE(list.list(2), QString("Mission"));
        QCOMPARE(list.listIndex(), -1);
        QCOMPARE(QApplication::focusWidget(), editor.find("Text1")->widget());
        // The frame hides its options with it.
        QVERIFY(!editor.find("Option1")->widget()->isVisibleTo(editor.window()));
        // Each control is tested by kind through dynamic_cast. A control of any other kind passes
        // without a check.
        for (const auto& control : editor.controls()) {
            if (auto* box = dynamic_cast<platform::TextBox*>(control.get())) {
                QVERIFY2(box->text().isEmpty(), box->name().c_str());
                QVERIFY2(box->dataField().isEmpty(), box->name().c_str());
            }
            if (auto* flag = dynamic_cast<platform::CheckBox*>(control.get())) {
                QVERIFY2(flag->value() == 0, flag->name().c_str());
            }
            if (auto* option = dynamic_cast<platform::OptionButton*>(control.get())) {
                QVERIFY2(!option->value(), option->name().c_str());
            }
        }

        // A second visit loads the window from its design again: still three items.
        rig.click("Form2", "Command3");
        QCOMPARE(rig.state(), std::string("Form1"));
        rig.click("Form1", "Command1");
        rig.clock.advance(ProgramRig::kChooserMilliseconds);
        QCOMPARE(rig.state(), std::string("Form2"));
        QCOMPARE(rig.form("Form2").listBox("List1").listCount(), 3);
        QCOMPARE(rig.form("Form2").listBox("List1").listIndex(), -1);
    }

    // Text9's Change selects the option of an exact code and leaves the
    // options as they are for any other text; an option's click writes its code.
    void speedOptionsAndTheHiddenSpeedBoxFollowEachOther() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        platform::Form& editor = rig.form("Form2");
        // Frame1 is shown by hand, because after Load it and its options are hidden.
        editor.frame("Frame1").setVisible(true);
        platform::TextBox& speed = editor.textBox("Text9");
        // The names of all set options are joined, so "" means none is set and two set at once
        // could match no single expected name.
        auto selected = [&editor] {
            QString which;
            for (const char* option : {"Option1", "Option2", "Option3"}) {
                if (editor.optionButton(option).value()) which += option;
            }
            return which;
        };

        struct Step {
            const char* text;
            const char* selectedAfter;
        };
        // Worked trace: "" sets nothing, and "f" selects Option3. After that, "", "S", "s " and
        // "fast" are not exact codes and leave Option3 as it is. Then "s" gives Option1, "m" gives
        // Option2, and "M" leaves Option2.
        const std::vector<Step> steps{
            {"", ""},         {"f", "Option3"},  {"", "Option3"},
            {"S", "Option3"}, {"s ", "Option3"}, {"fast", "Option3"},
            {"s", "Option1"}, {"m", "Option2"},  {"M", "Option2"},
        };
        for (const Step& step : steps) {
            speed.setText(QString::fromUtf8(step.text));
            QVERIFY2(selected() == QString(step.selectedAfter), step.text);
            // Selecting an option on Text9's Change must not write a code back into Text9.
            QCOMPARE(speed.text(), QString::fromUtf8(step.text));  // the options wrote nothing back
        }

        struct Click {
            const char* option;
            const char* code;
        };
        // Each click writes its own code into Text9 and leaves only the clicked option set.
        for (const Click& click :
             {Click{"Option3", "f"}, Click{"Option1", "s"}, Click{"Option2", "m"}}) {
            rig.click("Form2", click.option);
            QCOMPARE(speed.text(), QString(click.code));
            QCOMPARE(selected(), QString(click.option));
        }
        // The speed box stays hidden throughout; it is coupled to the options, not shown to the
        // player.
        QVERIFY(!speed.visible());
    }

    void eachNumberBoxShowsExactlyWhileItsFlagIsChecked() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        platform::Form& editor = rig.form("Form2");
        struct Pair {
            const char* flag;
            const char* number;
        };
        for (const Pair& pair :
             {Pair{"Check5", "Text7"}, Pair{"Check6", "Text8"}, Pair{"Check7", "Text10"}}) {
            // The flag is shown first, because Load leaves the right half hidden.
            editor.find(pair.flag)->setVisible(true);
            platform::TextBox& number = editor.textBox(pair.number);
            rig.click("Form2", pair.flag);
            QVERIFY2(number.visible(), pair.number);
            // A number typed while the box is shown must survive being hidden and shown again.
            number.setText("3");
            rig.click("Form2", pair.flag);
            QVERIFY2(!number.visible(), pair.number);
            QCOMPARE(number.text(), QString("3"));   // hiding keeps the number
            // Setting the value in code must show the box just as a click does.
            editor.checkBox(pair.flag).setValue(1);  // by code, as a card's value arrives
            QVERIFY2(number.visible(), pair.number);
            QCOMPARE(number.text(), QString("3"));
        }
        // The flags without a number move no box.
        rig.click("Form2", "Check4");
        QVERIFY(editor.textBox("Text7").visible());
    }
};

// QTEST_MAIN supplies main() and runs the slots in order. The .moc include is needed because the
// Q_OBJECT class is declared in this .cc file.
QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
