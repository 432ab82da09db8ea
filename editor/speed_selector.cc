#include "editor/speed_selector.h"

#include <array>

namespace editor {

namespace {

struct SpeedOption {
    std::string_view option;
    const char* code;
};

constexpr std::array<SpeedOption, 3> kSpeedOptions{{
    {"Option1", "s"},
    {"Option2", "m"},
    {"Option3", "f"},
}};

}  // namespace

void attachSpeedSelector(platform::Form& form) {
    platform::TextBox& speed = form.textBox("Text9");
    for (const SpeedOption& entry : kSpeedOptions) {
        form.optionButton(entry.option).onClick([&speed, code = entry.code] {
            speed.setText(QString::fromLatin1(code));
        });
    }
    // Each test reads the text afresh: selecting an option runs its Click,
    // which writes Text9 again before the next test.
    speed.onChange([&form, &speed] {
        for (const SpeedOption& entry : kSpeedOptions) {
            if (speed.text() == QLatin1String(entry.code)) {
                form.optionButton(entry.option).setValue(true);
            }
        }
    });
}

}  // namespace editor
