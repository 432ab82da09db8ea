// The editor on real card databases made by jetdb at run time, Jet 4 and
// Jet 3: the card-type switch, the record commands through every position,
// the couplings as cards change, and the rule that nothing typed is lost.
// Each test drives the real program by clicks and typing in a scratch
// folder that is the working directory, then reads the file through the engine.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <functional>
#include <vector>

#include "card_file.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "program_rig.h"
#include "store/card_field.h"
#include "store/card_type.h"

namespace {

// The messages the data control would have shown, instead of modal boxes.
struct MessageLog {
    QStringList texts;
    platform::MessagePresenter previous = platform::setMessagePresenter(
        [this](const QString& title, const QString& text) { texts << title + ": " + text; });
    ~MessageLog() { platform::setMessagePresenter(std::move(previous)); }
};

struct Editor {
    ProgramRig& rig;

    platform::Form& form() const { return rig.form("Form2"); }
    platform::TextBox& text(const char* name) const { return form().textBox(name); }
    platform::CheckBox& check(const char* name) const { return form().checkBox(name); }
    platform::Recordset* records() const { return form().dataControl("Data1").recordset(); }

    // A click on the list's item, as the player picks a card type.
    void chooseCardType(int index) const {
        auto* list = qobject_cast<QListWidget*>(form().find("List1")->widget());
        const QRect item = list->visualItemRect(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        QCoreApplication::processEvents();
    }

    void click(const char* control) const {
        rig.click("Form2", control);
        QCoreApplication::processEvents();
    }

    // Replaces a single-line box's text by typing, as the player does.
    void type(const char* box, const QString& value) const {
        QWidget* widget = form().find(box)->widget();
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(widget, value);
        QCoreApplication::processEvents();
    }

    // "on", "end", "start" or "empty", from BOF and EOF.
    QString position() const {
        const platform::Recordset* set = records();
        if (set == nullptr) return "closed";
        if (set->bof() && set->eof()) return "empty";
        if (set->eof()) return "end";
        if (set->bof()) return "start";
        return "on";
    }
};

void addVersions() {
    QTest::addColumn<QString>("version");
    QTest::newRow("Jet 4") << "Jet 4";
    QTest::newRow("Jet 3") << "Jet 3";
}

QStringList versionArguments(const QString& version, QStringList more = {"--cards", "--sample"}) {
    return QStringList{version == "Jet 3" ? "--jet3" : "--jet4"} + more;
}

}  // namespace

class EditorCardsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { ProgramRig::setUpApplication(); }

    // Each type's controls shown and bound in its own way, the first card
    // shown from the house's table, and a repeated click reopening the table.
    void switchBindsTheTypesFieldsAndShowsTheFirstCard_data() { addVersions(); }
    void switchBindsTheTypesFieldsAndShowsTheFirstCard() {
        QFETCH(QString, version);
        CardFile file(versionArguments(version));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option2"));  // Kevrin
        Editor editor{rig};

        struct Case {
            int index;
            const char* table;
            QStringList shown;
            QStringList hidden;
        };
        const QStringList vorrSide{"Check1", "Check2", "Check3", "Check5", "Check6",
                                   "Check7", "Text4",  "Text5",  "Text6",  "Label6",
                                   "Label7", "Label8", "Frame1"};
        const std::vector<Case> cases{
            {1,
             "CommandsKevrin",
             {"Text3", "Label5"},
             vorrSide + QStringList{"Text7", "Text8", "Text10"}},
            {0, "VorrsKevrin", vorrSide + QStringList{"Text3", "Label5"}, {"Text9"}},
            {2,
             "MissionsKevrin",
             {},
             vorrSide + QStringList{"Text3", "Label5", "Text7", "Text8", "Text10"}},
            {2, "MissionsKevrin", {}, vorrSide + QStringList{"Text3", "Label5"}},
        };
        for (const Case& c : cases) {
            editor.chooseCardType(c.index);
            QCOMPARE(editor.form().listBox("List1").listIndex(), c.index);
            QCOMPARE(editor.form().dataControl("Data1").recordSource(), QString(c.table));
            for (const QString& name : c.shown) {
                QVERIFY2(editor.form().find(name.toStdString())->visible(), qPrintable(name));
            }
            for (const QString& name : c.hidden) {
                QVERIFY2(!editor.form().find(name.toStdString())->visible(), qPrintable(name));
            }
            // Bound: exactly the type's fields, each to its own control.
            const store::CardType* type = store::cardTypeAt(c.index);
            for (const store::CardField& field : store::allCardFields()) {
                bool used = false;
                for (const store::CardField& own : type->fields) used = used || own == field;
                const QString expected = used ? platform::toQString(field.name) : QString();
                const platform::Control* control = editor.form().find(field.control);
                const QString bound =
                    field.kind == store::FieldKind::Flag
                        ? static_cast<const platform::CheckBox*>(control)->dataField()
                        : static_cast<const platform::TextBox*>(control)->dataField();
                QCOMPARE(bound, expected);
            }
            const CardRow first = file.rows(c.table).front();
            QCOMPARE(editor.text("Text1").text(), first.at("Name"));
            QCOMPARE(editor.check("Check4").value(), first.at("Unique").toInt());
            QCOMPARE(editor.position(), QString("on"));
            QVERIFY(!editor.text("Text9").visible());
        }
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // Every row of the table of moves, from each of the four positions.
    void recordCommandsMoveByTheirGuards_data() { addVersions(); }
    void recordCommandsMoveByTheirGuards() {
        QFETCH(QString, version);
        CardFile file(versionArguments(version));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));  // Orsk
        Editor editor{rig};
        editor.chooseCardType(1);
        const QStringList names = file.names("CommandsOrsk");
        QCOMPARE(names.size(), 4);

        // Each step: a command and the card shown after it ("" for none).
        struct Step {
            const char* command;
            int cardAfter;  // index into names, -1 for no card current
            const char* positionAfter;
        };
        // clang-format off
        const std::vector<Step> steps{
            {"Command4", 1, "on"},      // Next
            {"Command7", 3, "on"},      // Last
            {"Command4", -1, "end"},    // Next past the last
            {"Command4", -1, "end"},    // past the end: Next does nothing,
            {"Command6", -1, "end"},    // nor First,
            {"Command7", -1, "end"},    // nor Last,
            {"Command2", -1, "end"},    // nor Delete Card
            {"Command5", 3, "on"},      // Previous from past the end: the last card
            {"Command6", 0, "on"},      // First
            {"Command5", -1, "start"},  // Previous from the first card
            {"Command5", -1, "start"},  // before the start: Previous does nothing,
            {"Command6", -1, "start"},  // nor First,
            {"Command7", -1, "start"},  // nor Last,
            {"Command2", -1, "start"},  // nor Delete Card
            {"Command4", 0, "on"},      // Next from before the start: the first card
        };
        // clang-format on
        for (const Step& step : steps) {
            editor.click(step.command);
            QVERIFY2(editor.position() == QString(step.positionAfter), step.command);
            const QString shown = step.cardAfter < 0 ? QString() : names[step.cardAfter];
            QVERIFY2(editor.text("Text1").text() == shown, step.command);
        }
        QCOMPARE(file.names("CommandsOrsk"), names);  // moves changed nothing

        // Delete: the card goes at once, and the first card remaining shows.
        editor.click("Command4");
        editor.click("Command4");
        editor.click("Command2");
        QCOMPARE(file.names("CommandsOrsk"), (QStringList{names[0], names[1], names[3]}));
        QCOMPARE(editor.text("Text1").text(), names[0]);
        editor.click("Command2");
        editor.click("Command2");
        editor.click("Command2");
        QCOMPARE(file.names("CommandsOrsk"), QStringList());
        QCOMPARE(editor.position(), QString("empty"));
        for (const char* command : {"Command4", "Command5", "Command6", "Command7", "Command2"}) {
            editor.click(command);
            QCOMPARE(editor.position(), QString("empty"));
        }
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // Edits reach the file when the data control moves on, by any move.
    void editsAndNewCardsAreWrittenByEveryMove_data() { addVersions(); }
    void editsAndNewCardsAreWrittenByEveryMove() {
        QFETCH(QString, version);
        CardFile file(versionArguments(version));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(2);
        const QStringList before = file.names("MissionsOrsk");

        editor.type("Text1", "Renamed by Next");
        editor.click("Command4");
        QCOMPARE(file.names("MissionsOrsk")[0], QString("Renamed by Next"));

        for (const char* move : {"Command4", "Command5", "Command6", "Command7"}) {
            editor.click("Command1");  // Add Card
            QCOMPARE(QApplication::focusWidget(), editor.form().find("Text1")->widget());
            QCOMPARE(editor.text("Text1").text(), QString());
            editor.type("Text1", QString("Added then ") + move);
            editor.click(move);
            QVERIFY2(file.names("MissionsOrsk").contains(QString("Added then ") + move), move);
        }
        QCOMPARE(file.names("MissionsOrsk").size(), before.size() + 4);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // The bare-prefix tables of a house never chosen are empty: the switch's
    // blank card takes the first card at once, and an untouched one writes nothing.
    void anEmptyTablesBlankCardTakesTheFirstCard_data() { addVersions(); }
    void anEmptyTablesBlankCardTakesTheFirstCard() {
        QFETCH(QString, version);
        CardFile file(versionArguments(version));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor(nullptr));
        Editor editor{rig};
        editor.chooseCardType(0);
        QCOMPARE(editor.form().dataControl("Data1").recordSource(), QString("Vorrs"));
        QCOMPARE(QApplication::focusWidget(), editor.form().find("Text1")->widget());
        QCOMPARE(editor.position(), QString("on"));  // the blank card is current
        editor.chooseCardType(1);                    // looked at, left untouched
        editor.chooseCardType(0);
        QCOMPARE(file.rows("Vorrs").size(), std::size_t{0});
        QCOMPARE(file.rows("Commands").size(), std::size_t{0});

        editor.type("Text1", "First of its kind");
        editor.click("Option3");
        editor.click("Command4");
        const std::vector<CardRow> rows = file.rows("Vorrs");
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].at("Name"), QString("First of its kind"));
        QCOMPARE(rows[0].at("Speed"), QString("f"));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // The options and the number boxes follow each card as it is shown.
    void speedAndNumberBoxesFollowTheCardShown() {
        CardFile file(versionArguments("Jet 4"));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(0);
        const std::vector<CardRow> rows = file.rows("VorrsOrsk");
        const std::map<QString, const char*> optionOf{
            {"s", "Option1"}, {"m", "Option2"}, {"f", "Option3"}};
        for (const CardRow& row : rows) {
            QCOMPARE(editor.text("Text1").text(), row.at("Name"));
            QCOMPARE(editor.text("Text9").text(), row.at("Speed"));
            QVERIFY(editor.form().optionButton(optionOf.at(row.at("Speed"))).value());
            struct Pair {
                const char* flag;
                const char* number;
                const char* field;
            };
            for (const Pair& pair :
                 {Pair{"Check5", "Text7", "Overheat"}, Pair{"Check6", "Text8", "AlphaStrike"},
                  Pair{"Check7", "Text10", "Missile"}}) {
                QCOMPARE(editor.check(pair.flag).value(), row.at(pair.field).toInt());
                QCOMPARE(editor.text(pair.number).visible(), row.at(pair.field) == "1");
            }
            editor.click("Command4");
        }
        // Clicking "Medium" on the first card stores "m" once the card is written.
        editor.click("Command5");  // back from past the end to the last card
        editor.click("Command6");
        editor.click("Option2");
        editor.click("Command4");
        QCOMPARE(file.rows("VorrsOrsk")[0].at("Speed"), QString("m"));

        // "Add Card" blanks every field control: the number boxes hide with
        // their flags, while the option of the card before stays selected.
        editor.click("Command6");
        QVERIFY(editor.form().optionButton("Option2").value());
        editor.click("Command1");
        for (const char* number : {"Text7", "Text8", "Text10"}) {
            QVERIFY2(!editor.text(number).visible(), number);
        }
        QCOMPARE(editor.text("Text9").text(), QString());
        QVERIFY(editor.form().optionButton("Option2").value());
        editor.click("Command2");  // the untouched new card is dropped, never written
        QCOMPARE(file.rows("VorrsOrsk").size(), rows.size());
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // Leaving the card by the switch, "Select House", the close box or
    // "&Exit" writes it first; "&Exit" ends the program only after that.
    void leavingTheEditorWritesTheCardShown_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"switch", "Command3", "mnuHouse", "close box", "mnuExit"}) {
            QTest::newRow(how) << how;
        }
    }
    void leavingTheEditorWritesTheCardShown() {
        QFETCH(QString, how);
        CardFile file(versionArguments("Jet 4"));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(1);
        editor.type("Text1", "Kept on " + how);
        editor.type("Text3", "7");
        if (how == "switch") {
            editor.chooseCardType(2);
        } else if (how == "close box") {
            rig.closeBox("Form2");
            QTRY_COMPARE(rig.finished.count(), 1);
        } else if (how.startsWith("mnu")) {
            rig.pickMenu("Form2", how.toUtf8().constData());
        } else {
            editor.click("Command3");
        }
        QCoreApplication::processEvents();
        const CardRow first = file.rows("CommandsOrsk").front();
        QCOMPARE(first.at("Name"), "Kept on " + how);
        QCOMPARE(first.at("DeployCost"), QString("7"));
        if (how == "mnuExit") QCOMPARE(rig.finished.count(), 1);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // A value the field cannot hold: the action that asked for the write
    // does not happen, the message names the field, and the text stays.
    void aWriteThatFailsAbandonsTheActionThatAskedForIt() {
        CardFile file(versionArguments("Jet 4"));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(1);
        const std::vector<CardRow> before = file.rows("CommandsOrsk");
        const QString tooLong(300, QChar('x'));  // the column holds 255
        editor.type("Text1", tooLong);

        struct Attempt {
            const char* what;
            std::function<void()> act;
        };
        const std::vector<Attempt> attempts{
            {"Next", [&] { editor.click("Command4"); }},
            {"Last", [&] { editor.click("Command7"); }},
            {"Add Card", [&] { editor.click("Command1"); }},
            {"switch", [&] { editor.chooseCardType(2); }},
            {"Select House", [&] { editor.click("Command3"); }},
            {"close box",
             [&] {
                 rig.closeBox("Form2");
                 QCoreApplication::processEvents();
             }},
            {"Exit", [&] { rig.pickMenu("Form2", "mnuExit"); }},
        };
        for (const Attempt& attempt : attempts) {
            messages.texts.clear();
            attempt.act();
            QVERIFY2(rig.state() == "Form2", attempt.what);
            QCOMPARE(rig.finished.count(), 0);
            QVERIFY2(messages.texts.size() == 1, attempt.what);
            QVERIFY2(messages.texts[0].contains("Name"), qPrintable(messages.texts[0]));
            QVERIFY2(editor.text("Text1").text() == tooLong, attempt.what);
            QVERIFY2(editor.form().listBox("List1").listIndex() == 1, attempt.what);
            QVERIFY2(editor.form().dataControl("Data1").recordSource() == "CommandsOrsk",
                     attempt.what);
        }
        QVERIFY(file.rows("CommandsOrsk") == before);

        editor.type("Text1", "Short again");
        editor.click("Command4");
        QCOMPARE(file.rows("CommandsOrsk")[0].at("Name"), QString("Short again"));
    }

    // A missing file or table: a message naming it, no crash, nothing
    // written, and the commands doing nothing while no table is open.
    void aMissingFileOrTableIsNamedAndTheEditorStaysUsable_data() {
        QTest::addColumn<QStringList>("create");
        QTest::addColumn<QString>("named");
        QTest::newRow("no 1.mdb") << QStringList() << "1.mdb";
        QTest::newRow("no card tables") << QStringList{"--jet4"} << "CommandsOrsk";
    }
    void aMissingFileOrTableIsNamedAndTheEditorStaysUsable() {
        QFETCH(QStringList, create);
        QFETCH(QString, named);
        CardFile file(create);
        QVERIFY(create.isEmpty() || file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(1);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(named), qPrintable(messages.texts[0]));
        if (create.isEmpty()) {
            QVERIFY2(messages.texts[0].contains(file.folder()), qPrintable(messages.texts[0]));
        }
        for (const char* command :
             {"Command1", "Command2", "Command4", "Command5", "Command6", "Command7"}) {
            editor.click(command);
        }
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(QDir(file.folder()).exists("1.mdb"), !create.isEmpty());
        // The window still shows the chosen type's controls, empty.
        QVERIFY(editor.form().find("Text3")->visible());
        QVERIFY(!editor.form().find("Frame1")->visible());
        QCOMPARE(editor.text("Text1").text(), QString());
        editor.type("Text1", "never saved");  // refused: there is no card to take it
        QCOMPARE(editor.text("Text1").text(), QString());
        rig.pickMenu("Form2", "mnuExit");
        QCOMPARE(rig.finished.count(), 1);
    }

    // A flag kept in a number column shows checked for any nonzero value and
    // is stored as -1 when checked; a text index on "Name" follows the edits.
    void flagsInNumberColumnsAndANameIndex_data() { addVersions(); }
    void flagsInNumberColumnsAndANameIndex() {
        QFETCH(QString, version);
        jet::NewTable table{
            "CommandsOrsk",
            {{"ID", jet::ColumnType::Long, 0, true},
             {"Name", jet::ColumnType::Text, 255},
             {"CardText", jet::ColumnType::Memo},
             {"DeployCost", jet::ColumnType::Text, 255},
             {"Unique", jet::ColumnType::Long}},
            {{"PrimaryKey", {{"ID"}}, true, true}, {"Name", {{"Name"}}}},
            {{jet::Null{}, std::string("Alpha"), std::string("a"), std::string("1"), int32_t{0}},
             {jet::Null{}, std::string("Beta"), std::string("b"), std::string("2"), int32_t{5}}}};
        CardFile file(version == "Jet 3" ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4, {table});
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(1);
        QCOMPARE(editor.check("Check4").value(), 0);
        editor.click("Command4");
        QCOMPARE(editor.text("Text1").text(), QString("Beta"));
        QCOMPARE(editor.check("Check4").value(), 1);  // 5 shows checked
        editor.click("Check4");
        editor.click("Command5");
        editor.click("Check4");
        editor.type("Text1", "Aardvark");
        editor.click("Command4");
        editor.click("Command1");
        editor.type("Text1", "Zulu");
        editor.click("Command6");

        const std::vector<CardRow> rows = file.rows("CommandsOrsk");
        QCOMPARE(rows.size(), std::size_t{3});
        QCOMPARE(rows[0].at("Name"), QString("Aardvark"));
        QCOMPARE(rows[0].at("Unique"), QString("-1"));
        QCOMPARE(rows[1].at("Name"), QString("Beta"));
        QCOMPARE(rows[1].at("Unique"), QString("0"));
        QCOMPARE(rows[2].at("Name"), QString("Zulu"));
        const QStringList exported = file.exportedByMdbtools("CommandsOrsk");
        QCOMPARE(exported.size(), 3);
        QVERIFY2(exported.filter("Aardvark").size() == 1, qPrintable(exported.join('\n')));
        QVERIFY2(exported.filter("Zulu").size() == 1, qPrintable(exported.join('\n')));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    }

    // A field the table lacks: its control stays unbound, the message names
    // field and table, and the rest of the card is shown and saved.
    void aMissingFieldLeavesTheRestOfTheCardWorking() {
        jet::NewTable table{"CommandsOrsk",
                            {{"ID", jet::ColumnType::Long, 0, true},
                             {"name", jet::ColumnType::Text, 255},
                             {"CardText", jet::ColumnType::Memo},
                             {"Unique", jet::ColumnType::Boolean}},
                            {{"PrimaryKey", {{"ID"}}, true, true}},
                            {{jet::Null{}, std::string("Alpha"), std::string("a"), true},
                             {jet::Null{}, std::string("Beta"), std::string("b"), false}}};
        CardFile file(jet::JetVersion::Jet4, {table});
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.chooseCardType(1);
        QVERIFY(!messages.texts.isEmpty());
        QVERIFY2(
            messages.texts[0].contains("DeployCost") && messages.texts[0].contains("CommandsOrsk"),
            qPrintable(messages.texts[0]));
        QCOMPARE(editor.text("Text3").dataField(), QString());
        QCOMPARE(editor.text("Text1").text(), QString("Alpha"));  // "name" matches "Name"
        QCOMPARE(editor.check("Check4").value(), 1);
        editor.type("Text1", "Alpha Prime");
        editor.click("Command4");
        QCOMPARE(editor.text("Text1").text(), QString("Beta"));
        const std::vector<CardRow> rows = file.rows("CommandsOrsk");
        QCOMPARE(rows.size(), std::size_t{2});
        QCOMPARE(rows[0].at("name"), QString("Alpha Prime"));
        QCOMPARE(rows[1].at("name"), QString("Beta"));
    }

    // Before any card type is chosen no table is open: the commands do nothing.
    void commandsBeforeAnyCardTypeDoNothing() {
        CardFile file(versionArguments("Jet 4"));
        QVERIFY(file.made());
        MessageLog messages;
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        Editor editor{rig};
        editor.type("Text1", "goes nowhere");
        for (const char* command :
             {"Command1", "Command2", "Command4", "Command5", "Command6", "Command7"}) {
            editor.click(command);
        }
        QCOMPARE(editor.position(), QString("closed"));
        QVERIFY(messages.texts.isEmpty());
        editor.chooseCardType(1);
        QVERIFY(editor.text("Text1").text() != "goes nowhere");
        QVERIFY(!file.names("CommandsOrsk").contains("goes nowhere"));
    }
};

QTEST_MAIN(EditorCardsTest)
#include "editor_cards_test.moc"
