/*
 * Defines the credits window's layout as constant data: four control descriptions in an array, and
 * the Form3 design that points at it, which creditsDesign returns. The text box is filled from
 * creditsText. Each place reads as left, top, width, height; for example, Label1 at top 2280 sits
 * just below the text box, which ends at 120 + 2055 = 2175.
 */
#include "shell/credits_design.h"

#include <array>

#include "shell/notice_texts.h"

namespace shell {

namespace {

using platform::Alignment;
using platform::ControlDesign;
using platform::ControlKind;
using platform::FontDesign;
using platform::kBlack;
using platform::kWhite;

// Tab indexes follow the array order: the text box is 0, the two labels are 1 and 2, and the
// button is 3.
const std::array kControls{
    ControlDesign{.name = "Text1",
                  .kind = ControlKind::TextBox,
                  .place = {240, 120, 4095, 2055},
                  .caption = creditsText(),
                  .tabIndex = 0,
                  .multiLine = true},
    ControlDesign{.name = "Label1",
                  .kind = ControlKind::Label,
                  .place = {240, 2280, 1335, 255},
                  .caption = "Brought to you by",
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 1},
    ControlDesign{.name = "Label2",
                  .kind = ControlKind::Label,
                  .place = {240, 2520, 4215, 855},
                  .caption = "Tarnwick",
                  .font = FontDesign{"Architech", 48, false, false},
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 2,
                  .alignment = Alignment::Centre},
    ControlDesign{.name = "Command1",
                  .kind = ControlKind::CommandButton,
                  .place = {240, 3480, 4095, 375},
                  .caption = "O  K",
                  .font = FontDesign{"Architech", 12, true, false},
                  .tabIndex = 3},
};

// The client area is 4635 wide, so the 4095-wide text box and button at left 240 leave 300 on the
// right.
const platform::FormDesign kDesign{
    .name = "Form3",
    .caption = "C  R  E  D  I  T  S  !!!!!!!!!!!!!",
    .clientArea = {2205, 1740, 4635, 3975},
    .backColor = kBlack,
    .controls = kControls,
};

}  // namespace

// Every caller gets the same static object, which lives for the whole program.
const platform::FormDesign& creditsDesign() {
    return kDesign;
}

}  // namespace shell
