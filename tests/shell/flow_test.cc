// The window flow, transition by transition (T1 to T12): which forms are
// loaded and visible after each user action or timer tick, House across
// them, and how the program ends. Driven by clicks on the real windows,
// menu entries and close boxes, with the program's timers on a clock the
// test steps.
#include <QTest>

#include "program_rig.h"

class FlowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { ProgramRig::setUpApplication(); }

    void startUpShowsTheSplashAloneThenTheChooserReplacesIt() {
        ProgramRig rig;
        rig.start();  // T1
        QCOMPARE(rig.state(), std::string("Form5"));
        QVERIFY(!rig.module1.House.has_value());
        rig.clock.advance(ProgramRig::kSplashMilliseconds - 1);  // a timer never fires early
        QCOMPARE(rig.state(), std::string("Form5"));

        rig.clock.advance(1);
        QCOMPARE(rig.state(), std::string("Form1"));  // T2
        QVERIFY(!rig.form("Form1").timer("Timer1").enabled());
        rig.clock.advance(1000);  // the splash's timer fired once: it never comes back
        QCOMPARE(rig.state(), std::string("Form1"));
        QCOMPARE(rig.finished.count(), 0);
    }

    void launchKeepsTheChooserLoadedForTheEditorsLoadThenItsTimerUnloadsIt() {
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        rig.click("Form1", "Option1");
        QCOMPARE(rig.module1.House, std::optional<std::string>("Orsk"));

        rig.click("Form1", "Command1");  // T3, to its end
        QCOMPARE(rig.state(), std::string("Form1(hidden) Form2"));
        QVERIFY(rig.form("Form1").timer("Timer1").enabled());
        // The editor's Load copied the emblem from the chooser, loaded at that moment.
        const QPixmap emblem = rig.form("Form2").image("Image1").picture();
        QVERIFY(!emblem.isNull());
        QCOMPARE(emblem.cacheKey(), rig.form("Form1").image("Image1").picture().cacheKey());

        rig.clock.advance(ProgramRig::kChooserMilliseconds);
        QCOMPARE(rig.state(), std::string("Form2"));  // T4
        QCOMPARE(rig.module1.House, std::optional<std::string>("Orsk"));
    }

    void selectHouseReturnsToAFreshChooserWhileHouseKeepsItsKey_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("button") << false;
        QTest::newRow("menu entry") << true;
    }
    void selectHouseReturnsToAFreshChooserWhileHouseKeepsItsKey() {
        QFETCH(bool, byMenu);
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option2"));
        if (byMenu) {
            rig.pickMenu("Form2", "mnuHouse");
        } else {
            rig.click("Form2", "Command3");
        }
        QCOMPARE(rig.state(), std::string("Form1"));  // T5
        platform::Form& chooser = rig.form("Form1");
        for (int i = 1; i <= 12; ++i)
            QVERIFY(!chooser.optionButton("Option" + std::to_string(i)).value());
        QVERIFY(!chooser.timer("Timer1").enabled());
        QCOMPARE(rig.module1.House, std::optional<std::string>("Kevrin"));
        rig.clock.advance(1000);  // its timer is off: the chooser stays
        QCOMPARE(rig.state(), std::string("Form1"));

        // "Launch" at once reopens the editor for the house chosen before.
        rig.click("Form1", "Command1");
        QCOMPARE(rig.form("Form2").image("Image1").picture().cacheKey(),
                 rig.form("Form1").image("Image2").picture().cacheKey());
        rig.clock.advance(ProgramRig::kChooserMilliseconds);
        QCOMPARE(rig.state(), std::string("Form2"));
    }

    void aboutAndLegalOpenOneWindowEachAndOkClosesOnlyThatOne() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option3"));
        rig.pickMenu("Form2", "mnuAbout");  // T6
        platform::Form* credits = &rig.form("Form3");
        rig.pickMenu("Form2", "mnuAbout");  // loaded already: the same window
        QCOMPARE(&rig.form("Form3"), credits);
        rig.pickMenu("Form2", "mnuLegal");  // T7
        QCOMPARE(rig.state(), std::string("Form2 Form3 Form4"));
        int creditsWindows = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "Form3" && window->isVisible()) ++creditsWindows;
        }
        QCOMPARE(creditsWindows, 1);

        rig.click("Form3", "Command1");  // T8
        QCOMPARE(rig.state(), std::string("Form2 Form4"));
        rig.click("Form4", "Command1");  // T9
        QCOMPARE(rig.state(), std::string("Form2"));

        rig.pickMenu("Form2", "mnuAbout");
        rig.pickMenu("Form2", "mnuLegal");
        rig.closeBox("Form3");  // T8 by the close box
        rig.closeBox("Form4");  // T9 by the close box
        QCOMPARE(rig.state(), std::string("Form2"));
        QCOMPARE(rig.finished.count(), 0);
    }

    void sideWindowsStayOpenAcrossSelectHouseAndOutliveTheMainWindows() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option4"));
        rig.pickMenu("Form2", "mnuAbout");
        rig.click("Form2", "Command3");
        QCOMPARE(rig.state(), std::string("Form1 Form3"));
        rig.click("Form1", "Command1");
        rig.clock.advance(ProgramRig::kChooserMilliseconds);
        QCOMPARE(rig.state(), std::string("Form2 Form3"));
        rig.click("Form2", "Command3");

        rig.closeBox("Form1");  // T11 with the credits window open: the program runs on
        QCOMPARE(rig.state(), std::string("Form3"));
        QCOMPARE(rig.finished.count(), 0);
        rig.click("Form3", "Command1");  // the last window closes: the end
        QCOMPARE(rig.finished.count(), 1);
    }

    void exitEndsTheProgramAtOnceWithEveryWindowClosed() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor(nullptr));
        rig.pickMenu("Form2", "mnuAbout");
        rig.pickMenu("Form2", "mnuLegal");
        platform::Form& legal = rig.form("Form4");
        platform::Form& editor = rig.form("Form2");
        rig.pickMenu("Form2", "mnuExit");  // T10
        QCOMPARE(rig.finished.count(), 1);
        QVERIFY(rig.runtime.hasEnded());
        QCOMPARE(rig.state(), std::string());
        QVERIFY(!legal.window()->isVisible());
        QVERIFY(!editor.window()->isVisible());
    }

    void closingTheLastMainWindowEndsTheProgram_data() {
        QTest::addColumn<bool>("inEditor");
        QTest::newRow("T11 chooser") << false;
        QTest::newRow("T12 editor") << true;
    }
    void closingTheLastMainWindowEndsTheProgram() {
        QFETCH(bool, inEditor);
        ProgramRig rig;
        QVERIFY(inEditor ? rig.reachEditor("Option5") : rig.reachChooser());
        rig.closeBox(inEditor ? "Form2" : "Form1");
        QCOMPARE(rig.state(), std::string());
        QCOMPARE(rig.finished.count(), 1);
    }

    void theEditorsCloseBoxWithTheLegalWindowOpenLeavesItRunning() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option6"));
        rig.pickMenu("Form2", "mnuLegal");
        rig.closeBox("Form2");  // T12
        QCOMPARE(rig.state(), std::string("Form4"));
        QCOMPARE(rig.finished.count(), 0);
        rig.closeBox("Form4");
        QCOMPARE(rig.finished.count(), 1);
    }
};

QTEST_MAIN(FlowTest)
#include "flow_test.moc"
