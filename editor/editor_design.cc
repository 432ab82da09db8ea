/*
 * Describes the editor window as compile-time data. Small constexpr helpers build a ControlDesign
 * for each control kind with that kind's usual colours. kControls lists every control with its
 * place and tab index, kMenus holds the menu tree linked by parent names, and kDesign ties both to
 * the window. editorDesign hands out a reference to that one constant, so nothing is built at run
 * time and every caller sees the same design. Data1 names its database but starts with an empty
 * record source.
 */
#include "editor/editor_design.h"

#include <array>

namespace editor {

namespace {

using platform::ControlDesign;
using platform::ControlKind;
using platform::FontDesign;
using platform::kBlack;
using platform::kWhite;
using platform::MenuDesign;
using platform::TwipRect;

// Only the Gearfront title label uses it.
constexpr platform::Rgb kRed{255, 0, 0};

// White text on black, as every caption of the window but the title.
constexpr ControlDesign label(std::string_view name, std::string_view caption, TwipRect place,
                              int tabIndex, bool visible = true) {
    // Fields left out of the designated initializer keep ControlDesign's defaults; a label is
    // visible unless told otherwise.
    return {.name = name,
            .kind = ControlKind::Label,
            .place = place,
            .caption = caption,
            .foreColor = kWhite,
            .backColor = kBlack,
            .tabIndex = tabIndex,
            .visible = visible};
}

// Text1 to Text8 are white boxes; Text9 and Text10 keep the default colours.
constexpr ControlDesign textBox(std::string_view name, TwipRect place, int tabIndex,
                                bool visible = true, bool whiteBox = true) {
    // A text box gets no caption or text colour here; whiteBox sets only the white background.
    ControlDesign design{.name = name,
                         .kind = ControlKind::TextBox,
                         .place = place,
                         .tabIndex = tabIndex,
                         .visible = visible};
    if (whiteBox) design.backColor = kWhite;
    return design;
}

// Check boxes have no visible parameter, so every one starts shown; CardTypeSwitch hides or shows
// the 'Vorr ones when the card type changes.
constexpr ControlDesign checkBox(std::string_view name, std::string_view caption, TwipRect place,
                                 int tabIndex) {
    return {.name = name,
            .kind = ControlKind::CheckBox,
            .place = place,
            .caption = caption,
            .foreColor = kWhite,
            .backColor = kBlack,
            .tabIndex = tabIndex};
}

// Buttons keep the default colours, unlike the black-and-white labels around them.
constexpr ControlDesign button(std::string_view name, std::string_view caption, TwipRect place,
                               int tabIndex) {
    return {.name = name,
            .kind = ControlKind::CommandButton,
            .place = place,
            .caption = caption,
            .tabIndex = tabIndex};
}

// Each option names Frame1 as its container, which groups the three speed choices in the Speed
// frame.
constexpr ControlDesign speedOption(std::string_view name, std::string_view caption, TwipRect place,
                                    int tabIndex) {
    return {.name = name,
            .kind = ControlKind::OptionButton,
            .container = "Frame1",
            .place = place,
            .caption = caption,
            .foreColor = kWhite,
            .backColor = kBlack,
            .tabIndex = tabIndex};
}

// A line has no place or tab index, only its two ends.
constexpr ControlDesign rule(std::string_view name, platform::TwipLine ends) {
    return {.name = name, .kind = ControlKind::Line, .foreColor = kWhite, .line = ends};
}

// std::array deduces its element type and count from the entries. Tab order comes from each
// tabIndex, not from the order listed: Text1 is 0 and Text2 is 1. Text7, Text8 and Text10 start
// hidden, and kVorrShowOrder leaves them out.
constexpr std::array kControls{
    // The top band: card type, emblem, "Previous" and "Next".
    label("Label3", "Card Type :", {480, 120, 855, 255}, 36),
    ControlDesign{.name = "List1",
                  .kind = ControlKind::ListBox,
                  .place = {1440, 120, 1575, 645},
                  .tabIndex = 35},
    ControlDesign{.name = "Image1", .kind = ControlKind::Image, .place = {3600, 120, 975, 975}},
    button("Command5", "Previous", {120, 840, 1455, 315}, 29),
    button("Command4", "Next", {1560, 840, 1455, 315}, 28),

    // The left half: the fields every card type has, and the buttons.
    label("Label2", "Card Name :", {120, 1320, 975, 255}, 5),
    textBox("Text1", {1080, 1320, 1935, 285}, 0),
    label("Label5", "Deplot Cost :", {120, 1680, 975, 255}, 8),
    textBox("Text3", {1080, 1680, 1935, 285}, 7),
    label("Label4", "Card Text :", {120, 2040, 975, 255}, 6),
    ControlDesign{.name = "Text2",
                  .kind = ControlKind::TextBox,
                  .place = {1080, 2040, 1935, 1005},
                  .backColor = kWhite,
                  .tabIndex = 1,
                  .multiLine = true},
    label("Label1", "Unique :", {120, 3120, 855, 255}, 32),
    checkBox("Check4", "", {1080, 3120, 1095, 255}, 18),
    button("Command1", "Add Card", {120, 3600, 855, 495}, 2),
    button("Command2", "Delete Card", {960, 3600, 975, 495}, 3),
    button("Command3", "Select House", {1920, 3600, 1095, 495}, 4),
    button("Command6", "First", {120, 4080, 495, 495}, 30),
    ControlDesign{.name = "Label9",
                  .kind = ControlKind::Label,
                  .place = {720, 4200, 1695, 255},
                  .caption = "Gearfront",
                  .font = FontDesign{"Architech", 12, true, false},
                  .foreColor = kRed,
                  .backColor = kBlack,
                  .tabIndex = 37,
                  .alignment = platform::Alignment::Centre},
    button("Command7", "Last", {2520, 4080, 495, 495}, 31),

    // The right half: the 'Vorr fields.
    checkBox("Check1", "Jumpjets", {3240, 1320, 975, 255}, 15),
    checkBox("Check3", "SURG", {3240, 1560, 1095, 255}, 17),
    checkBox("Check2", "BLIP", {3240, 1800, 1095, 255}, 16),
    checkBox("Check5", "Overheat", {3240, 2040, 1215, 255}, 19),
    textBox("Text7", {4440, 2040, 495, 285}, 20, false),
    checkBox("Check6", "Alpha Strike", {3240, 2280, 1215, 255}, 21),
    textBox("Text8", {4440, 2280, 495, 285}, 22, false),
    checkBox("Check7", "Missile", {3240, 2520, 855, 255}, 33),
    textBox("Text10", {4440, 2520, 495, 285}, 34, false, false),
    label("Label6", "Power", {3240, 3000, 495, 255}, 9),
    label("Label7", "Armor", {3840, 3000, 495, 255}, 11),
    label("Label8", "Structure", {4440, 3000, 735, 255}, 13),
    textBox("Text4", {3240, 3240, 495, 285}, 10),
    textBox("Text5", {3840, 3240, 495, 285}, 12),
    textBox("Text6", {4440, 3240, 495, 285}, 14),
    ControlDesign{.name = "Frame1",
                  .kind = ControlKind::Frame,
                  .place = {3240, 3600, 1575, 855},
                  .caption = "Speed",
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 23},
    speedOption("Option1", "Slow", {120, 240, 735, 255}, 24),
    speedOption("Option2", "Medium", {120, 480, 855, 255}, 25),
    speedOption("Option3", "Fast", {840, 240, 615, 255}, 26),
    // The speed code behind the frame; never shown.
    textBox("Text9", {4320, 4080, 375, 285}, 27, false, false),

    // Below the client area: the record buttons stand in for its arrows.
    ControlDesign{.name = "Data1",
                  .kind = ControlKind::Data,
                  .place = {600, 4680, 2175, 345},
                  .caption = "Data1",
                  .connect = "Access",
                  .databaseName = "1.mdb",
                  .recordSource = ""},

    rule("Line1", {120, 1200, 5040, 1200}),
    rule("Line2", {3120, 120, 3120, 4560}),
    rule("Line3", {120, 3480, 3120, 3480}),
};

// Entries with a parent sit under the menu of that name; the rest are top-level menus.
constexpr std::array kMenus{
    MenuDesign{.name = "mnufile", .caption = "&File"},
    MenuDesign{.name = "mnuHouse", .caption = "Select House", .parent = "mnufile"},
    MenuDesign{.name = "mnuseparater1", .caption = "-", .parent = "mnufile"},
    MenuDesign{.name = "mnuExit", .caption = "&Exit", .parent = "mnufile"},
    MenuDesign{.name = "mnuAbout", .caption = "&About"},
    MenuDesign{.name = "mnuLegal", .caption = "&Legal Stuff"},
};

// controls and menus refer to the two arrays above, whose static storage keeps them alive as long
// as the design.
constexpr platform::FormDesign kDesign{
    .name = "Form2",
    .caption = "Form2",
    .clientArea = {1995, 1080, 5115, 4620},
    .backColor = kBlack,
    .controls = kControls,
    .menus = kMenus,
};

}  // namespace

// Returns the same constant on every call; the reference stays valid for the whole program, since
// kDesign has static storage.
const platform::FormDesign& editorDesign() {
    return kDesign;
}

}  // namespace editor
