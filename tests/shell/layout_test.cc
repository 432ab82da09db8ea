// Every window against the figures of its layout, typed in here on their
// own: client areas on the screen, controls' places and sizes in twips,
// lines and colours as drawn, fonts, captions that fit their boxes, tab
// order. Each window is also saved as a PNG under <build>/screenshots for a
// person to look at.
#include <QDir>
#include <QFontInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "program_rig.h"

namespace {

constexpr int kTwipsPerPixel = 15;

// Integer division truncates, so any remainder below 15 twips is dropped; for example 3090 twips
// gives 206 pixels, and 3100 twips also gives 206.
int px(int twips) {
    return twips / kTwipsPerPixel;
}

// Each of the four figures is converted on its own, so width and height truncate independently of
// left and top; for example twips(240, 240, 3375, 1215) gives the rectangle (16, 16) with size 225
// by 81.
QRect twips(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

struct Place {
    const char* control;
    // Compared with QWidget::geometry(), which is relative to the parent widget, so a control
    // inside a frame is placed relative to that frame rather than the client area.
    QRect rect;  // in pixels of the container
};

// "Architech" is drawn in "Play" at 0.93 of the design size (its ascent is
// taller), "Treefrog" in "Breip"; the default font is Liberation Sans Narrow
// at 8.25 points.
struct FontFigure {
    const char* control;
    const char* family;
    // Compared with QFont::pixelSize(), which returns -1 for a font sized in points, so these
    // figures only match fonts that were given a pixel size.
    int pixels;
    bool bold;
    bool italic;
};

struct Sample {
    // Names the sample in the failure message, so several samples may share a name.
    const char* what;
    int x;  // pixels in the window's client area
    int y;
    QColor colour;
};

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);

QImage clientImage(const platform::Form& form) {
    // The grab covers only the client area, so Sample coordinates start at its top-left corner and
    // exclude the title bar and menu bar.
    return form.clientArea()->grab().toImage();
}

void saveScreenshot(const platform::Form& form) {
    // mkpath creates any missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(GF_SCREENSHOT_DIR);
    // The file is named after the form, so running the suite again overwrites each screenshot.
    const QString path =
        QString(GF_SCREENSHOT_DIR) + "/" + QString::fromStdString(form.name()) + ".png";
    // The whole window is grabbed, not just the client area. As with every QVERIFY in these
    // helpers, a failure returns only from the helper, and the calling slot carries on with its
    // remaining checks.
    QVERIFY(form.window()->grab().save(path));
}

void checkPlaces(const platform::Form& form, const std::vector<Place>& places) {
    for (const Place& place : places) {
        const platform::Control* control = form.find(place.control);
        // An unknown control name fails with that name as the message, before the geometry is
        // read.
        QVERIFY2(control != nullptr, place.control);
        QCOMPARE(control->widget()->geometry(), place.rect);
    }
}

void checkClientArea(const platform::Form& form, QRect expected) {
    // The position is the client area's top-left in global screen coordinates, so the window frame
    // and any menu bar above it are not counted. For the splash, the expected point is (206, 119)
    // and the size is 262 by 213.
    QCOMPARE(form.clientArea()->mapToGlobal(QPoint(0, 0)), expected.topLeft());
    QCOMPARE(form.clientArea()->size(), expected.size());
}

void checkFonts(const platform::Form& form, const std::vector<FontFigure>& fonts) {
    for (const FontFigure& figure : fonts) {
        const QFont font = form.find(figure.control)->widget()->font();
        // The family comes from QFontInfo, which reports the font actually resolved after
        // substitution, not the family that was requested.
        QVERIFY2(QFontInfo(font).family() == figure.family, figure.control);
        QCOMPARE(font.pixelSize(), figure.pixels);
        QCOMPARE(font.bold(), figure.bold);
        QCOMPARE(font.italic(), figure.italic);
    }
}

void checkSamples(const platform::Form& form, const std::vector<Sample>& samples) {
    // All samples are read from a single grab.
    const QImage image = clientImage(form);
    for (const Sample& sample : samples) {
        QVERIFY2(image.pixelColor(sample.x, sample.y) == sample.colour, sample.what);
    }
}

// The focusable controls in the order the Tab key visits them.
QStringList tabOrder(const platform::Form& form) {
    QStringList chain;
    // Qt's focus chain is circular and passes through the window itself. The walk therefore starts
    // just after the client area and stops when it returns there or reaches the window.
    QWidget* start = form.clientArea();
    QWidget* step = start->nextInFocusChain();
    while (step != start && step != form.window()) {
        // A widget is kept only if it accepts Tab focus, is visible within the window, and has an
        // objectName that the form knows as a control. This drops Qt's own helper widgets and any
        // widget the form has not registered.
        if ((step->focusPolicy() & Qt::TabFocus) && step->isVisibleTo(form.window()) &&
            form.find(step->objectName().toStdString()) != nullptr) {
            chain << step->objectName();
        }
        step = step->nextInFocusChain();
    }
    return chain;
}

// A caption fits when, wrapped at word boundaries like the control wraps
// it, no line is wider than the room and its ink ends inside the box.
bool captionFits(const QWidget* widget, const QString& caption, int reserved) {
    // The font used is the widget's own, so the measurement follows any font the form has set.
    const QFontMetrics metrics(widget->font());
    const int room = widget->width() - reserved;
    // The 10000-pixel height keeps the bounding box from clipping, so every wrapped line is
    // counted.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, caption);
    // The block can only be wider than the room when a single word cannot be broken.
    if (wrapped.width() > room) return false;
    // The line count comes from the block height divided by the line spacing; for example, two
    // lines of 14-pixel spacing give a 28-pixel block and a count of 2.
    const int lines = wrapped.height() / metrics.lineSpacing();
    // A wrapped caption must fit in the box as a whole, line spacing included.
    if (lines > 1) return wrapped.height() <= widget->height();
    // A single line only needs its ink to end inside the box. The tight rectangle is measured from
    // the baseline, so its bottom marks where any descenders end, and leading below them may
    // overflow.
    const int inkBottom = metrics.ascent() + metrics.tightBoundingRect(caption).bottom();
    return inkBottom <= widget->height();
}

void checkCaptionsFit(const platform::Form& form) {
    // Every control of the form is visited. Only labels and buttons have a caption to measure.
    for (const auto& control : form.controls()) {
        QWidget* widget = control->widget();
        QString caption;
        int reserved = 0;
        // Labels are recognised by their platform type, because the caption is read from the
        // control rather than its widget.
        if (auto* label = dynamic_cast<platform::Label*>(control.get())) {
            caption = label->caption();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            caption = button->text();
            // Option buttons and check boxes keep room for their indicator;
            // command buttons for their frame.
            reserved = qobject_cast<QPushButton*>(widget) != nullptr ? 6 : 15;
        } else {
            continue;
        }
        // The failure message gives the form name, the control name and the caption.
        QVERIFY2(captionFits(widget, caption, reserved),
                 qPrintable(QString::fromStdString(form.name() + " " + control->name()) + ": " +
                            caption));
    }
}

}  // namespace

// Each slot builds its own ProgramRig, so every window is checked in a program freshly started
// from scratch.
class LayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the first slot, so the application look and the typeface substitutes are in
    // place for every window.
    void initTestCase() { ProgramRig::setUpApplication(); }

    void splashWindow() {
        ProgramRig rig;
        // Only start() is called and the clock is not advanced, so the splash is still showing
        // when it is checked.
        rig.start();
        const platform::Form& splash = rig.form("Form5");
        saveScreenshot(splash);
        checkClientArea(splash, twips(3090, 1785, 3930, 3195));
        checkPlaces(splash, {{"Label1", twips(240, 240, 3375, 1215)},
                             {"Label2", twips(240, 1920, 375, 615)},
                             {"Label3", twips(960, 1920, 2775, 615)},
                             {"Label4", twips(720, 2520, 2295, 615)}});
        checkFonts(splash, {{"Label1", "Play", 30, true, false},
                            {"Label2", "Breip", 37, true, false},
                            {"Label3", "Breip", 43, true, false},
                            {"Label4", "Breip", 37, true, false}});
        QCOMPARE(splash.label("Label1").caption(), QString("Gearfront Card Database"));
        QVERIFY(splash.label("Label1").widget()->property("alignment").toInt() & Qt::AlignHCenter);
        // White box edges at x 16 and 248 and y 8 and 104. The green rule fills rows 119 to 122
        // across the full width, from column 0 to the last column 261 of the 262-pixel client
        // area. Rows 116 and 125 stay black, so the rule is no thicker than that.
        checkSamples(splash, {{"box top", 100, 8, kWhite},
                              {"box left", 16, 60, kWhite},
                              {"box right", 248, 60, kWhite},
                              {"box bottom", 100, 104, kWhite},
                              {"rule", 100, 120, kGreen},
                              {"rule to the left edge", 0, 120, kGreen},
                              {"rule to the right edge", 261, 120, kGreen},
                              {"rule width", 100, 119, kGreen},
                              {"rule width", 100, 122, kGreen},
                              {"above the rule", 100, 116, kBlack},
                              {"below the rule", 100, 125, kBlack},
                              {"background", 5, 200, kBlack}});
        QCOMPARE(splash.label("Label3").widget()->palette().color(QPalette::WindowText), kGreen);
        checkCaptionsFit(splash);
    }

    void chooserWindow() {
        ProgramRig rig;
        // reachChooser advances the clock past the splash's 200 ms timer and returns true only
        // when Form1 is the single loaded form.
        QVERIFY(rig.reachChooser());
        const platform::Form& chooser = rig.form("Form1");
        saveScreenshot(chooser);
        QCOMPARE(chooser.window()->windowTitle(), QString("Gearfront (TM) Database"));
        // Qt::Window is the plain top-level type, so a dialog or tool window would fail this
        // check.
        QCOMPARE(chooser.window()->windowType(), Qt::Window);
        // The client area starts at (90, 86) on the screen and measures 454 by 294 pixels.
        checkClientArea(chooser, twips(1350, 1290, 6810, 4410));
        // Options, images and shapes are given relative to Frame1, because the loop below proves
        // that the options are its children.
        checkPlaces(chooser, {
                                 {"Label2", twips(1200, 0, 375, 375)},
                                 {"Label5", twips(1680, 120, 1215, 255)},
                                 {"Label3", twips(3600, 0, 375, 375)},
                                 {"Label4", twips(3960, 120, 1335, 255)},
                                 {"Frame1", twips(120, 600, 6615, 3015)},
                                 {"Command1", twips(1440, 3780, 3735, 555)},
                                 // inside the frame
                                 {"Option1", twips(240, 960, 615, 255)},
                                 {"Option2", twips(1200, 960, 855, 255)},
                                 {"Option3", twips(2400, 960, 735, 255)},
                                 {"Option4", twips(3360, 960, 855, 255)},
                                 {"Option5", twips(4560, 960, 735, 255)},
                                 {"Option6", twips(120, 2400, 735, 255)},
                                 {"Label1", twips(120, 2640, 735, 255)},
                                 {"Option7", twips(1200, 2280, 735, 495)},
                                 {"Option8", twips(2280, 2280, 855, 495)},
                                 {"Option9", twips(3480, 2280, 735, 495)},
                                 {"Option10", twips(4440, 2280, 855, 615)},
                                 {"Option11", twips(5760, 960, 615, 255)},
                                 {"Option12", twips(5640, 2280, 855, 615)},
                                 {"Image1", twips(240, 240, 735, 735)},
                                 {"Image2", twips(1200, 240, 855, 735)},
                                 {"Image3", twips(2280, 240, 855, 735)},
                                 {"Image4", twips(3360, 240, 855, 855)},
                                 {"Image5", twips(4440, 240, 975, 735)},
                                 {"Image6", twips(120, 1440, 855, 855)},
                                 {"Image7", twips(1200, 1440, 855, 855)},
                                 {"Image8", twips(2280, 1440, 855, 855)},
                                 {"Image9", twips(3360, 1440, 930, 795)},
                                 {"Image10", twips(4560, 1440, 735, 975)},
                                 {"Shape2", twips(5760, 120, 615, 735)},
                                 {"Shape1", twips(5760, 1560, 615, 735)},
                             });
        for (int i = 1; i <= 12; ++i) {
            QCOMPARE(
                chooser.find("Option" + std::to_string(i))->widget()->parentWidget()->objectName(),
                QString("Frame1"));
        }
        // Listed in Option1 to Option12 order, matching captions[i] against Option i+1.
        const QStringList captions{"Orsk",   "Kevrin",      "Sorvane",  "Brauth",
                                   "Velisk", "Otter's",     "Ash Stag", "Storm Heron",
                                   "Otter",  "Iron Mantis", "Core",     "Horde"};
        for (int i = 0; i < 12; ++i) {
            auto* option = qobject_cast<QAbstractButton*>(
                chooser.find("Option" + std::to_string(i + 1))->widget());
            QCOMPARE(option->text(), captions[i]);
        }
        checkFonts(chooser, {{"Label2", "Play", 25, true, false},
                             {"Label5", "Play", 14, true, false},
                             {"Label3", "Play", 25, true, false},
                             {"Label4", "Play", 15, true, false},
                             {"Frame1", "Play", 10, true, false},
                             {"Command1", "Play", 22, true, false},
                             {"Option6", "Liberation Sans Narrow", 11, false, false},
                             {"Label1", "Liberation Sans Narrow", 11, false, false}});
        // The button face colour is read from the palette, which is where the form's colour is
        // expected to be.
        QCOMPARE(chooser.commandButton("Command1").widget()->palette().color(QPalette::Button),
                 QColor(192, 192, 192));
        QCOMPARE(chooser.optionButton("Option1").widget()->palette().color(QPalette::WindowText),
                 kWhite);
        // Lines and circles as drawn, in pixels of the client area (the frame stands at 8, 40).
        const int fx = 8;
        const int fy = 40;
        // Line and shape figures are frame-relative, while the grab is of the client area, so each
        // sample adds Frame1's origin. That origin is twips (120, 600), which is pixels (8, 40).
        // Line1 is therefore read at (208, 128).
        checkSamples(chooser, {{"Line1", fx + 200, fy + 88, kWhite},
                               {"Line2", fx + 72, fy + 180, kWhite},
                               {"Line3", fx + 144, fy + 180, kWhite},
                               {"Line4", fx + 216, fy + 180, kWhite},
                               {"Line5", fx + 288, fy + 180, kWhite},
                               {"Line6", fx + 368, fy + 180, kWhite},
                               {"Shape2 blue", fx + 404, fy + 32, QColor(0, 0, 255)},
                               {"Shape1 red", fx + 404, fy + 128, QColor(255, 0, 0)},
                               {"background", 4, 4, kBlack}});
        // Command1 comes first, ahead of the options. Labels, images, shapes and the frame do not
        // appear, because they are either not Tab-focusable or not registered controls.
        QCOMPARE(tabOrder(chooser),
                 (QStringList{"Command1", "Option1", "Option2", "Option3", "Option4", "Option5",
                              "Option6", "Option7", "Option8", "Option9", "Option10", "Option11",
                              "Option12"}));
        checkCaptionsFit(chooser);
    }

    void editorWindow() {
        ProgramRig rig;
        // Picks the first house and then presses Command1. Advancing the chooser's 1 ms timer must
        // leave Form2 as the only loaded form.
        QVERIFY(rig.reachEditor("Option1"));
        const platform::Form& editor = rig.form("Form2");
        saveScreenshot(editor);
        QCOMPARE(editor.window()->windowTitle(), QString("Form2"));
        checkClientArea(editor, twips(1995, 1080, 5115, 4620));
        checkPlaces(editor, {{"Command3", twips(1920, 3600, 1095, 495)},
                             {"Image1", twips(3600, 120, 975, 975)}});
        auto* bar = editor.window()->findChild<QMenuBar*>();
        QVERIFY(bar != nullptr);
        QStringList entries;
        // Entry texts keep their & mnemonic markers.
        for (QAction* action : bar->actions()) entries << action->text();
        QCOMPARE(entries, (QStringList{"&File", "&About", "&Legal Stuff"}));
        QStringList file;
        for (QAction* action : bar->actions()[0]->menu()->actions()) {
            // Separators are recorded as "-" so that their position in the menu is checked too.
            file << (action->isSeparator() ? QString("-") : action->text());
        }
        QCOMPARE(file, (QStringList{"Select House", "-", "&Exit"}));
        // About and Legal Stuff are bar entries with no drop-down. Triggering their own action, as
        // pickMenu does, is what opens their windows.
        QVERIFY(bar->actions()[1]->menu() == nullptr);
        QVERIFY(bar->actions()[2]->menu() == nullptr);
        checkCaptionsFit(editor);
    }

    void creditsWindow() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        // The About entry opens Form3, which is then checked while Form2 stays loaded.
        rig.pickMenu("Form2", "mnuAbout");
        const platform::Form& credits = rig.form("Form3");
        saveScreenshot(credits);
        QCOMPARE(credits.window()->windowTitle(), QString("C  R  E  D  I  T  S  !!!!!!!!!!!!!"));
        checkClientArea(credits, twips(2205, 1740, 4635, 3975));
        checkPlaces(credits, {{"Text1", twips(240, 120, 4095, 2055)},
                              {"Label1", twips(240, 2280, 1335, 255)},
                              {"Label2", twips(240, 2520, 4215, 855)},
                              {"Command1", twips(240, 3480, 4095, 375)}});
        checkFonts(credits, {{"Label1", "Liberation Sans Narrow", 11, false, false},
                             {"Label2", "Play", 60, false, false},
                             {"Command1", "Play", 15, true, false},
                             {"Text1", "Liberation Sans Narrow", 11, false, false}});
        QCOMPARE(qobject_cast<QAbstractButton*>(credits.commandButton("Command1").widget())->text(),
                 QString("O  K"));
        QCOMPARE(tabOrder(credits), (QStringList{"Text1", "Command1"}));
        checkCaptionsFit(credits);
    }

    void legalWindow() {
        ProgramRig rig;
        QVERIFY(rig.reachEditor("Option1"));
        // The Legal Stuff entry opens Form4.
        rig.pickMenu("Form2", "mnuLegal");
        const platform::Form& legal = rig.form("Form4");
        saveScreenshot(legal);
        QCOMPARE(legal.window()->windowTitle(), QString("Leagal Stuff (Gotta have it)"));
        checkClientArea(legal, twips(2205, 1590, 4215, 4140));
        checkPlaces(legal, {{"Label1", twips(240, 120, 3855, 615)},
                            {"Text1", twips(120, 840, 3975, 2655)},
                            {"Command1", twips(120, 3600, 3975, 375)}});
        checkFonts(legal,
                   {{"Label1", "Play", 30, true, true}, {"Command1", "Play", 12, true, false}});
        QCOMPARE(tabOrder(legal), (QStringList{"Text1", "Command1"}));
        checkCaptionsFit(legal);
    }
};

// Generates main(), which runs the private slots in the order they are declared. The moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
