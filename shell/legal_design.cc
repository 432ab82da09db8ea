/*
 * Defines the legal window as constant data: a heading label, a multi-line text box filled from
 * legalText, and an "O  K" button. These make up the Form4 design that legalDesign returns by
 * reference. The vertical scroll bar lets the long text scroll within the box's 2655-twip height.
 */
#include "shell/legal_design.h"

#include <array>

#include "shell/notice_texts.h"

namespace shell {

namespace {

using platform::ControlDesign;
using platform::ControlKind;
using platform::FontDesign;
using platform::kBlack;
using platform::kWhite;
using platform::ScrollBars;

// The heading starts at left 240, while the text box and button start at 120; tab order runs
// heading, text, button.
const std::array kControls{
    ControlDesign{.name = "Label1",
                  .kind = ControlKind::Label,
                  .place = {240, 120, 3855, 615},
                  .caption = "Legal Stuff...",
                  .font = FontDesign{"Architech", 24, true, true},
                  .foreColor = kWhite,
                  .backColor = kBlack,
                  .tabIndex = 0},
    ControlDesign{.name = "Text1",
                  .kind = ControlKind::TextBox,
                  .place = {120, 840, 3975, 2655},
                  .caption = legalText(),
                  .tabIndex = 1,
                  .multiLine = true,
                  .scrollBars = ScrollBars::Vertical},
    ControlDesign{.name = "Command1",
                  .kind = ControlKind::CommandButton,
                  .place = {120, 3600, 3975, 375},
                  .caption = "O  K",
                  .font = FontDesign{"Architech", 9.75, true, false},
                  .tabIndex = 2},
};

// The client area is 4215 wide, so the 3975-wide text box and button at left 120 leave 120 on each
// side.
const platform::FormDesign kDesign{
    .name = "Form4",
    .caption = "Leagal Stuff (Gotta have it)",
    .clientArea = {2205, 1590, 4215, 4140},
    .backColor = kBlack,
    .controls = kControls,
};

}  // namespace

// Returns the one static design, shared by every caller.
const platform::FormDesign& legalDesign() {
    return kDesign;
}

}  // namespace shell
