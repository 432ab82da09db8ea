#include "editor/editor_design.h"

#include <array>

namespace editor {

namespace {

using platform::ControlDesign;
using platform::ControlKind;
using platform::MenuDesign;

constexpr std::array kControls{
    ControlDesign{.name = "Image1", .kind = ControlKind::Image, .place = {3600, 120, 975, 975}},
    ControlDesign{.name = "Command3",
                  .kind = ControlKind::CommandButton,
                  .place = {1920, 3600, 1095, 495},
                  .caption = "Select House",
                  .tabIndex = 4},
};

constexpr std::array kMenus{
    MenuDesign{.name = "mnufile", .caption = "&File"},
    MenuDesign{.name = "mnuHouse", .caption = "Select House", .parent = "mnufile"},
    MenuDesign{.name = "mnuseparater1", .caption = "-", .parent = "mnufile"},
    MenuDesign{.name = "mnuExit", .caption = "&Exit", .parent = "mnufile"},
    MenuDesign{.name = "mnuAbout", .caption = "&About"},
    MenuDesign{.name = "mnuLegal", .caption = "&Legal Stuff"},
};

constexpr platform::FormDesign kDesign{
    .name = "Form2",
    .caption = "Form2",
    .clientArea = {1995, 1080, 5115, 4620},
    .backColor = platform::kBlack,
    .controls = kControls,
    .menus = kMenus,
};

}  // namespace

const platform::FormDesign& editorDesign() {
    return kDesign;
}

}  // namespace editor
