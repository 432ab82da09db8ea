/*
 * Describes one form as compile-time data. It is a black client area with title labels and a
 * captioned frame that holds two rows of pictures, with option buttons beneath them, split by
 * white rules. Beside these sit two filled circles, a graphical command button and a disabled
 * timer. The helpers fill in the fields shared by each kind of control inside the frame.
 * chooserDesign hands out the single static design, which lives as long as the program.
 */
#include "shell/chooser_design.h"

#include <array>

namespace shell {

namespace {

using platform::ButtonStyle;
using platform::ControlDesign;
using platform::ControlKind;
using platform::FontDesign;
using platform::kBlack;
using platform::kWhite;
using platform::ShapeStyle;

// These colours are used only by this design; black and white come from platform.
constexpr platform::Rgb kLightGrey{192, 192, 192};
constexpr platform::Rgb kBlue{0, 0, 255};
constexpr platform::Rgb kRed{255, 0, 0};

// Every font here is the same face at a given size, with the same two flags.
constexpr FontDesign architech(double points) {
    return FontDesign{"Architech", points, true, false};
}

// All option buttons sit in Frame1, so they form one group: choosing one clears the other eleven.
// They are white on black like the frame.
constexpr ControlDesign option(std::string_view name, std::string_view caption,
                               platform::TwipRect place, int tabIndex) {
    return {.name = name,
            .kind = ControlKind::OptionButton,
            .container = "Frame1",
            .place = place,
            .caption = caption,
            .foreColor = kWhite,
            .backColor = kBlack,
            .tabIndex = tabIndex};
}

// Pictures name Qt resource paths, hence the leading colon; they take no colours or caption.
constexpr ControlDesign emblem(std::string_view name, std::string_view picture,
                               platform::TwipRect place) {
    return {.name = name,
            .kind = ControlKind::Image,
            .container = "Frame1",
            .place = place,
            .picture = picture};
}

// A rule is placed by its two ends, not by a box. Line1 runs across the frame at one height, and
// the others run down it at fixed lefts, making columns.
constexpr ControlDesign rule(std::string_view name, platform::TwipLine ends) {
    return {.name = name,
            .kind = ControlKind::Line,
            .container = "Frame1",
            .foreColor = kWhite,
            .line = ends};
}

// Being filled and having a back colour makes the shape widget paint the fill; with no fore colour
// the border is black.
constexpr ControlDesign circle(std::string_view name, platform::TwipRect place,
                               platform::Rgb fill) {
    return {.name = name,
            .kind = ControlKind::Shape,
            .container = "Frame1",
            .place = place,
            .backColor = fill,
            .shape = ShapeStyle::Circle,
            .filled = true};
}

// Figures are twips, 15 to a pixel, so Label2's 375 square is 25 pixels. Tab indexes run from 0 to
// 18 with no repeat. The option buttons hold 4 to 16 in reading order, with Label1 at 10 between
// Option6 and Option7. Label1 sits directly below Option6, at the same left and width. Timer1 has
// an interval of 1 but is disabled, so it raises nothing until code enables it.
constexpr std::array kControls{
    ControlDesign{.name = "Label2",
                  .kind = ControlKind::Label,
                  .place = {1200, 0, 375, 375},
                  .caption = "G",
                  .font = architech(20.25),
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 17},
    ControlDesign{.name = "Label5",
                  .kind = ControlKind::Label,
                  .place = {1680, 120, 1215, 255},
                  .caption = "earfront",
                  .font = architech(11.25),
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 18},
    ControlDesign{.name = "Label3",
                  .kind = ControlKind::Label,
                  .place = {3600, 0, 375, 375},
                  .caption = "D",
                  .font = architech(20.25),
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 0},
    ControlDesign{.name = "Label4",
                  .kind = ControlKind::Label,
                  .place = {3960, 120, 1335, 255},
                  .caption = "atabase",
                  .font = architech(12),
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 1},
    ControlDesign{.name = "Frame1",
                  .kind = ControlKind::Frame,
                  .place = {120, 600, 6615, 3015},
                  .caption = "Choose Your House, Vorrwarrior",
                  .font = architech(8.25),
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 2},
    ControlDesign{.name = "Command1",
                  .kind = ControlKind::CommandButton,
                  .place = {1440, 3780, 3735, 555},
                  .caption = "Launch",
                  .font = architech(18),
                  .backColor = kLightGrey,
                  .tabIndex = 3,
                  .style = ButtonStyle::Graphical},
    ControlDesign{.name = "Timer1", .kind = ControlKind::Timer, .interval = 1, .enabled = false},

    // Pictures, circles and rules lie beneath the option buttons.
    emblem("Image1", ":/emblems/Orsk.bmp", {240, 240, 735, 735}),
    emblem("Image2", ":/emblems/Kevrin.bmp", {1200, 240, 855, 735}),
    emblem("Image3", ":/emblems/Sorvane.bmp", {2280, 240, 855, 735}),
    emblem("Image4", ":/emblems/Brauth.bmp", {3360, 240, 855, 855}),
    emblem("Image5", ":/emblems/Velisk.bmp", {4440, 240, 975, 735}),
    emblem("Image6", ":/emblems/OttersLancers.bmp", {120, 1440, 855, 855}),
    emblem("Image7", ":/emblems/AshStag.bmp", {1200, 1440, 855, 855}),
    emblem("Image8", ":/emblems/StormHeron.bmp", {2280, 1440, 855, 855}),
    emblem("Image9", ":/emblems/Otter.bmp", {3360, 1440, 930, 795}),
    emblem("Image10", ":/emblems/IronMantis.bmp", {4560, 1440, 735, 975}),
    circle("Shape2", {5760, 120, 615, 735}, kBlue),
    circle("Shape1", {5760, 1560, 615, 735}, kRed),
    rule("Line1", {120, 1320, 6480, 1320}),
    rule("Line2", {1080, 240, 1080, 2880}),
    rule("Line3", {2160, 240, 2160, 2880}),
    rule("Line4", {3240, 240, 3240, 2880}),
    rule("Line5", {4320, 240, 4320, 2880}),
    rule("Line6", {5520, 240, 5520, 2880}),

    option("Option1", "Orsk", {240, 960, 615, 255}, 4),
    option("Option2", "Kevrin", {1200, 960, 855, 255}, 5),
    option("Option3", "Sorvane", {2400, 960, 735, 255}, 6),
    option("Option4", "Brauth", {3360, 960, 855, 255}, 7),
    option("Option5", "Velisk", {4560, 960, 735, 255}, 8),
    option("Option6", "Otter's", {120, 2400, 735, 255}, 9),
    ControlDesign{.name = "Label1",
                  .kind = ControlKind::Label,
                  .container = "Frame1",
                  .place = {120, 2640, 735, 255},
                  .caption = "Lancers",
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 10},
    option("Option7", "Ash Stag", {1200, 2280, 735, 495}, 11),
    option("Option8", "Storm Heron", {2280, 2280, 855, 495}, 12),
    option("Option9", "Otter", {3480, 2280, 735, 495}, 13),
    option("Option10", "Iron Mantis", {4440, 2280, 855, 615}, 14),
    option("Option11", "Core", {5760, 960, 615, 255}, 15),
    option("Option12", "Horde", {5640, 2280, 855, 615}, 16),
};

// The client area's last two figures, 6810 by 4410 twips, make 454 by 294 pixels. Frame1, starting
// 120 twips in and 6615 wide, leaves 75 twips at the right.
constexpr platform::FormDesign kDesign{
    .name = "Form1",
    .caption = "Gearfront (TM) Database",
    .clientArea = {1350, 1290, 6810, 4410},
    .backColor = kBlack,
    .controls = kControls,
};

}  // namespace

// Returns the same static object on every call, so callers may keep the reference.
const platform::FormDesign& chooserDesign() {
    return kDesign;
}

}  // namespace shell
