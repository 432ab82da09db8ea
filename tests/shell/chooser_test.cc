// The house chooser and the notice windows, as the player meets them: each
// option stores its key and nothing else, the emblem the editor then shows,
// what clicking beside the options does, and the credits, legal and splash
// windows' own behaviour.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "program_rig.h"
#include "shell/notice_texts.h"

namespace {

// Checks all twelve option buttons, Option1 to Option12, and returns true only when none of them
// is set. A fresh chooser and clicks beside the options must both leave it true.
bool noOptionSelected(const platform::Form& chooser) {
    for (int i = 1; i <= 12; ++i) {
        if (chooser.optionButton("Option" + std::to_string(i)).value()) return false;
    }
    return true;
}

QStringList splitLines(std::string_view text) {
    // The size is passed explicitly because a string_view need not end in a null character.
    QStringList lines =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split("\r\n");
    // A text ending in CR LF splits into one extra empty element, so "a\r\nb\r\n" gives a, b and
    // "" and becomes a, b. Only that one element goes, so a text ending in a blank line keeps that
    // blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

class ChooserTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the first test, so every rig below shares the same application setup.
    void initTestCase() { ProgramRig::setUpApplication(); }

    // emblem: the chooser's picture the editor must show, 0 for none.
    void eachOptionStoresItsKeyAndTheEditorShowsItsEmblem_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("emblem");
        // Keys are indexed by option number minus one, so Option1 stores Orsk and Option12 stores
        // Horde.
        const char* keys[] = {"Orsk",   "Kevrin",        "Sorvane", "Brauth",
                              "Velisk", "OttersLancers", "AshStag", "StormHeron",
                              "Otter",  "IronMantis",    "Core",    "Horde"};
        for (int i = 0; i < 12; ++i) {
            const QString option = QString("Option%1").arg(i + 1);
            // Each row is named after its key. For i = 9, the row is Option10 with IronMantis and
            // emblem 10. For i = 10, it is Option11 with Core and emblem 0, because only the first
            // ten options have a picture.
            QTest::newRow(keys[i]) << option << QString(keys[i]) << (i < 10 ? i + 1 : 0);
        }
    }
    void eachOptionStoresItsKeyAndTheEditorShowsItsEmblem() {
        QFETCH(QString, option);
        QFETCH(QString, key);
        QFETCH(int, emblem);
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        rig.click("Form1", option.toUtf8().constData());
        QCOMPARE(rig.module1.House, std::optional<std::string>(key.toStdString()));
        // Clicking an option only stores House; the chooser stays the single window shown.
        QCOMPARE(rig.state(), std::string("Form1"));  // nothing else happens
        QVERIFY(rig.form("Form1").optionButton(option.toStdString()).value());

        // Command1 launches the editor, whose Image1 must then hold the emblem picked for House.
        rig.click("Form1", "Command1");
        const QPixmap shown = rig.form("Form2").image("Image1").picture();
        if (emblem == 0) {
            QVERIFY(shown.isNull());
        } else {
            const QPixmap expected =
                rig.form("Form1").image("Image" + std::to_string(emblem)).picture();
            QVERIFY(!expected.isNull());
            // Equal cacheKeys show that the editor holds the chooser's own pixmap data, not just a
            // picture that looks the same.
            QCOMPARE(shown.cacheKey(), expected.cacheKey());
        }
    }

    void theLastOptionSelectedBeforeLaunchWins() {
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        // Option6 is clicked last, so House ends as OttersLancers. The option buttons exclude one
        // another, so the two earlier choices are cleared.
        for (const char* option : {"Option3", "Option9", "Option6"}) rig.click("Form1", option);
        QCOMPARE(rig.module1.House, std::optional<std::string>("OttersLancers"));
        QVERIFY(!rig.form("Form1").optionButton("Option3").value());
        QVERIFY(!rig.form("Form1").optionButton("Option9").value());
    }

    void launchWithoutASelectionLeavesHouseUnsetAndShowsNoEmblem() {
        ProgramRig rig;
        // A null option means the editor is reached without any option clicked first.
        QVERIFY(rig.reachEditor(nullptr));
        QVERIFY(!rig.module1.House.has_value());
        QVERIFY(rig.form("Form2").image("Image1").picture().isNull());
    }

    void clickingBesideTheOptionsChangesNothing() {
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        // None of these controls is an option, so House stays unset, every option stays clear and
        // no window changes.
        for (const char* control :
             {"Label1", "Image6", "Image9", "Shape1", "Shape2", "Label2", "Label4", "Frame1"}) {
            rig.click("Form1", control);
        }
        QVERIFY(!rig.module1.House.has_value());
        QVERIFY(noOptionSelected(rig.form("Form1")));
        QCOMPARE(rig.state(), std::string("Form1"));
    }

    void theKeyboardSelectsOptionsToo() {
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        QWidget* first = rig.form("Form1").optionButton("Option1").widget();
        first->setFocus();
        // Space selects the focused Option1. The Right arrow, sent to that same widget, then moves
        // the selection to the next option, which both stores Kevrin and clears Option1.
        QTest::keyClick(first, Qt::Key_Space);
        QCOMPARE(rig.module1.House, std::optional<std::string>("Orsk"));
        QTest::keyClick(first, Qt::Key_Right);
        QCOMPARE(rig.module1.House, std::optional<std::string>("Kevrin"));
        QVERIFY(!rig.form("Form1").optionButton("Option1").value());
    }

    void theChooserOpensWithTheFocusOnLaunchAndNoSelection() {
        ProgramRig rig;
        QVERIFY(rig.reachChooser());
        QVERIFY(noOptionSelected(rig.form("Form1")));
        // QTRY_COMPARE keeps the event loop running until the focus lands or the timeout passes,
        // because focus only settles once the window is active.
        QTRY_COMPARE(QApplication::focusWidget(),
                     rig.form("Form1").commandButton("Command1").widget());
    }

    void theSplashHasNoFrameNoTaskbarButtonAndNoFocus() {
        ProgramRig rig;
        rig.start();
        QWidget* splash = rig.form("Form5").window();
        QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(splash->windowType(), Qt::SplashScreen);
        // Controls without a widget are skipped; every control that has one must refuse focus so
        // that the splash never takes it.
        for (const auto& control : rig.form("Form5").controls()) {
            if (control->widget() != nullptr)
                QCOMPARE(control->widget()->focusPolicy(), Qt::NoFocus);
        }
    }

    void typedTextIsGoneWhenTheWindowOpensAgain_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("form");
        QTest::newRow("credits") << "mnuAbout"
                                 << "Form3";
        QTest::newRow("legal") << "mnuLegal"
                               << "Form4";
    }
    void typedTextIsGoneWhenTheWindowOpensAgain() {
        QFETCH(QString, menu);
        QFETCH(QString, form);
        const std::string formName = form.toStdString();
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        rig.pickMenu("Form2", menu.toUtf8().constData());
        platform::TextBox& text = rig.form(formName.c_str()).textBox("Text1");
        // Keeps the text as loaded. After typing, Command1 closes the window and the menu reopens
        // it, and the text must match this value again.
        const QString stored = text.text();
        // Confirms the focus first so that the typed keys reach the text box.
        QTRY_COMPARE(QApplication::focusWidget(), text.widget());  // the focus starts in the text
        QTest::keyClicks(text.widget(), "scribble");
        QVERIFY(text.text() != stored);

        rig.click(formName.c_str(), "Command1");
        rig.pickMenu("Form2", menu.toUtf8().constData());
        QCOMPARE(rig.form(formName.c_str()).textBox("Text1").text(), stored);
    }

    void theLegalTextOverflowsItsBoxAndScrollsToItsLastLine() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        rig.pickMenu("Form2", "mnuLegal");
        // The cast assumes the text box's widget is a QPlainTextEdit. The wait for visibility
        // matters because the viewport height and cursor rectangles only hold once the window is
        // shown.
        auto* edit = static_cast<QPlainTextEdit*>(rig.form("Form4").textBox("Text1").widget());
        QTRY_VERIFY(edit->isVisible());
        // Block 26 is the 27th and last line of the legal text, the one containing '@' per
        // theNoticeTextsKeepTheirShape.
        QTextCursor address(edit->document()->findBlockByNumber(26));
        QCOMPARE(address.block().text(), QString("marten@tarnwick.example"));
        const int viewportHeight = edit->viewport()->height();
        QVERIFY(edit->cursorRect(address).top() >= viewportHeight);  // out of sight at first

        QScrollBar* bar = edit->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // At the maximum scroll position, the last line must lie wholly inside the viewport: its
        // top at or below zero and its bottom above the viewport height.
        bar->setValue(bar->maximum());
        const QRect line = edit->cursorRect(address);
        QVERIFY(line.top() >= 0);
        QVERIFY(line.bottom() < viewportHeight);
    }

    // The credits box has no scroll bar: all ten lines must be in sight.
    void theCreditsTextShowsAllItsLines() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        rig.pickMenu("Form2", "mnuAbout");
        auto* edit = static_cast<QPlainTextEdit*>(rig.form("Form3").textBox("Text1").widget());
        QTRY_VERIFY(edit->isVisible());
        QCOMPARE(edit->document()->blockCount(),
                 11);  // ten lines and the empty one after the last CR LF
        for (int line = 0; line < 10; ++line) {
            const QTextBlock block = edit->document()->findBlockByNumber(line);
            QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));  // no line wraps
            QVERIFY(edit->cursorRect(QTextCursor(block)).bottom() < edit->viewport()->height());
        }
        // A scroll value of zero shows that all ten lines were in sight without any scrolling.
        QCOMPARE(edit->verticalScrollBar()->value(), 0);
    }

    // The texts follow the structure the windows are designed for.
    void theNoticeTextsKeepTheirShape() {
        const QStringList credits = splitLines(shell::creditsText());
        QCOMPARE(credits.size(), 10);
        QVERIFY(credits[0].startsWith('\t'));
        QVERIFY(credits[2].isEmpty() && credits[7].isEmpty());
        // Element 5 holds only whitespace, unlike elements 2 and 7, which are truly empty.
        QVERIFY(!credits[5].isEmpty() && credits[5].trimmed().isEmpty());
        QVERIFY(credits[6].trimmed().startsWith("G  O ") && credits[6].endsWith('!'));
        QVERIFY(credits[8].startsWith('-'));
        // splitLines hides the final CR LF, so the ending is checked on the raw text.
        QVERIFY(shell::creditsText().ends_with("\r\n"));

        const QStringList legal = splitLines(shell::legalText());
        QCOMPARE(legal.size(), 27);
        QCOMPARE(legal[0].size(), 74);
        // Counting starts at one paragraph, and each empty line after the first starts another, so
        // 8 paragraphs means exactly seven empty lines.
        int paragraphs = 1;
        for (qsizetype i = 1; i < legal.size(); ++i) {
            QVERIFY2(legal[i].size() <= 55, qPrintable(legal[i]));
            if (legal[i].isEmpty()) ++paragraphs;
        }
        QCOMPARE(paragraphs, 8);
        QVERIFY(legal.last().contains('@'));
    }
};

// QTEST_MAIN builds main, which runs every private slot in turn, each with the rows from its _data
// slot.
QTEST_MAIN(ChooserTest)
#include "chooser_test.moc"
