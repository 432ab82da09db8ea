/*
 * Turns each kind of jet::Value into an ExportForm with one std::visit. Integers, floats, Currency
 * and Numeric are written into scratch and fall through to the shared Literal return, so their
 * text views scratch and lasts only until scratch changes. Stored strings are viewed in place
 * instead.
 */
#include "tools/jetdb/export_form.h"

#include <charconv>
#include <type_traits>

#include "tools/jetdb/base64.h"
#include "tools/jetdb/value_text.h"

namespace jetdb {

namespace {

template <typename Integer>
void writeInteger(std::string& out, Integer value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // 24 characters hold any 64-bit integer
    out.assign(buffer, end);
}

}  // namespace

ExportForm exportForm(const jet::Value& value, std::string& scratch) {
    using Kind = ExportForm::Kind;
    return std::visit(
        [&scratch](const auto& v) -> ExportForm {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, jet::Null>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                return {Kind::Literal, v ? "true" : "false"};
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t>) {
                writeInteger(scratch, v);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                auto text = std::is_same_v<T, float> ? formatSingle(static_cast<float>(v))
                                                     : formatDouble(static_cast<double>(v));
                // NaN or an infinity has no number text: kind None makes the formats write no
                // value, and the fit lets the caller warn.
                if (!text) return {Kind::None, {}, ValueFit::NotANumber};
                scratch = std::move(*text);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                scratch = formatCurrency(v);
            } else if constexpr (std::is_same_v<T, jet::Numeric>) {
                scratch = formatNumeric(v);
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                if (auto text = formatDateTime(v)) {
                    scratch = std::move(*text);
                    return {Kind::Text, scratch};
                }
                // A date that formatDateTime cannot write falls back to its raw day count as a
                // number.
                auto days = formatDouble(v.days);
                // A NaN or infinite day count cannot be written even as a number.
                if (!days) return {Kind::None, {}, ValueFit::NotANumber};
                scratch = std::move(*days);
                return {Kind::Literal, scratch, ValueFit::DateAsDayCount};
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                scratch = formatGuid(v);
                return {Kind::Text, scratch};
            } else if constexpr (std::is_same_v<T, std::string>) {
                // The view points into the value itself, so it lasts only as long as `value` does.
                return {Kind::Text, v};
            } else if constexpr (std::is_same_v<T, jet::Bytes>) {
                scratch.clear();
                appendBase64(scratch, v);
                return {Kind::Text, scratch};
            } else {
                // The condition depends on T, so it fails only when a kind of value reaches this
                // branch unhandled.
                static_assert(sizeof(T) == 0, "every kind of value needs an export form");
            }
            // The shared end of the integer, float, Currency and Numeric branches, each of which
            // has filled scratch.
            return {Kind::Literal, scratch};
        },
        value);
}

}  // namespace jetdb
