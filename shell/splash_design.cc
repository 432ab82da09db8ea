/*
 * Builds the splash window's layout at compile time. Four white lines box the title label, a thick
 * green rule runs beneath it, and three green labels form the maker's line. An enabled timer with
 * interval 200 drives the hand-over to the chooser. Small constexpr helpers produce the repeated
 * lines and labels, so only name, position and size differ between them. splashDesign returns the
 * one static design by reference.
 */
#include "shell/splash_design.h"

#include <array>

namespace shell {

namespace {

using platform::Alignment;
using platform::BorderStyle;
using platform::ControlDesign;
using platform::ControlKind;
using platform::FontDesign;
using platform::kBlack;
using platform::kWhite;

constexpr platform::Rgb kGreen{0, 255, 0};

constexpr FontDesign treefrog(double points) {
    return FontDesign{"Treefrog", points, true, false};
}

// A line is placed by its two ends, so the rectangle place is left at its default.
constexpr ControlDesign whiteRule(std::string_view name, platform::TwipLine ends) {
    return {.name = name, .kind = ControlKind::Line, .foreColor = kWhite, .line = ends};
}

// Each maker label shares the same colours and typeface; only the caption, place and point size
// vary.
constexpr ControlDesign makerLabel(std::string_view name, std::string_view caption,
                                   platform::TwipRect place, double points) {
    return {.name = name,
            .kind = ControlKind::Label,
            .place = place,
            .caption = caption,
            .font = treefrog(points),
            .foreColor = kGreen,
            .backColor = kBlack};
}

// The four white rules meet at corners (240,120) and (3720,1560), closing a box 3480 wide and 1440
// tall. The title label, which ends at 3615 across and 1455 down, fits inside it.
constexpr std::array kControls{
    whiteRule("Line3", {240, 120, 3720, 120}),
    whiteRule("Line2", {240, 120, 240, 1560}),
    whiteRule("Line4", {3720, 120, 3720, 1560}),
    whiteRule("Line1", {240, 1560, 3720, 1560}),
    ControlDesign{.name = "Label1",
                  .kind = ControlKind::Label,
                  .place = {240, 240, 3375, 1215},
                  .caption = "Gearfront Card Database",
                  .font = FontDesign{"Architech", 24, true, false},
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .alignment = Alignment::Centre},
    // The rule runs on past the client width, to the window's right edge.
    ControlDesign{.name = "Line5",
                  .kind = ControlKind::Line,
                  .foreColor = kGreen,
                  .line = {0, 1800, 3960, 1800},
                  .borderWidth = 4},
    makerLabel("Label2", "A", {240, 1920, 375, 615}, 27.75),
    makerLabel("Label3", "Tarnwick", {960, 1920, 2775, 615}, 32.25),
    makerLabel("Label4", "Product", {720, 2520, 2295, 615}, 27.75),
    ControlDesign{.name = "Timer1", .kind = ControlKind::Timer, .interval = 200, .enabled = true},
};

// No border and no taskbar button: the window shows as a plain black panel 3930 wide and 3195
// tall, and the last label ends at 2520 + 615 = 3135.
constexpr platform::FormDesign kDesign{
    .name = "Form5",
    .caption = "Form5",
    .clientArea = {3090, 1785, 3930, 3195},
    .backColor = kBlack,
    .border = BorderStyle::None,
    .showInTaskbar = false,
    .controls = kControls,
};

}  // namespace

// Returns the same static design to every caller.
const platform::FormDesign& splashDesign() {
    return kDesign;
}

}  // namespace shell
