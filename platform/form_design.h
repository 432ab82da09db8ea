// A form's design: the window and its controls as they are before any code
// runs, written as one table row per control. The forms layer builds the Qt
// widgets from it on every load, so each load starts again from the design.
//
// Places are in twips (see twips.h): a control's place is relative to its
// container (the form's client area, or the frame named in `container`), and
// a form's place is that of its client area on the screen. Every member has a
// default, so a row names only what differs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct TwipLine {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// A typeface by its design name; fonts.h maps names Linux lacks to free ones.
struct FontDesign {
    std::string_view typeface{};
    double points = 8.25;
    bool bold = false;
    bool italic = false;
};

enum class ControlKind {
    Label,
    TextBox,
    CheckBox,
    OptionButton,
    CommandButton,
    Frame,
    ListBox,
    Image,
    Shape,
    Line,
    Timer,
    Data,
};

enum class Alignment { Left, Right, Centre };
enum class ScrollBars { None, Horizontal, Vertical, Both };
// A graphical button draws its own face colour; a standard one the system's.
enum class ButtonStyle { Standard, Graphical };
enum class ShapeStyle { Rectangle, Circle };

struct ControlDesign {
    std::string_view name{};
    ControlKind kind = ControlKind::Label;
    std::string_view container{};      // "" for the client area, else a frame's name
    TwipRect place{};                  // not used by lines and timers
    std::string_view caption{};        // also a text box's initial text
    std::optional<FontDesign> font{};  // none: the run time's default font
    std::optional<Rgb> foreColor{};    // none: the system's colour
    std::optional<Rgb> backColor{};    // shapes: the fill colour
    int tabIndex = -1;
    bool visible = true;
    Alignment alignment = Alignment::Left;
    bool multiLine = false;
    ScrollBars scrollBars = ScrollBars::None;
    ButtonStyle style = ButtonStyle::Standard;
    TwipLine line{};
    int borderWidth = 1;  // lines, in pixels
    ShapeStyle shape = ShapeStyle::Rectangle;
    bool filled = false;         // shapes: filled with backColor
    int interval = 0;            // timers, in milliseconds
    bool enabled = true;         // timers
    std::string_view picture{};  // images: a Qt resource path, "" for none
    // Data controls: the database and the table they open.
    std::string_view connect{};
    std::string_view databaseName{};
    std::string_view recordSource{};
    bool exclusive = false;
    bool readOnly = false;
};

// A menu entry: on the menu bar when `parent` is "", else in the parent's
// drop-down list. The caption "-" makes a separator line; "&" marks the
// access key.
struct MenuDesign {
    std::string_view name{};
    std::string_view caption{};
    std::string_view parent{};
};

enum class BorderStyle { None, Sizable };

struct FormDesign {
    std::string_view name{};
    std::string_view caption{};
    TwipRect clientArea{};
    Rgb backColor{};
    BorderStyle border = BorderStyle::Sizable;
    bool showInTaskbar = true;
    std::span<const ControlDesign> controls{};
    std::span<const MenuDesign> menus{};
};

}  // namespace platform
