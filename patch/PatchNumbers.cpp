/*
 * Converts numbers to and from patch text with to_chars and from_chars, which ignore the locale.
 * The two number parsers share one course: trim, drop a plus sign, convert, and demand that the
 * conversion used up the whole text. `out` is written only when the result is true. A number out
 * of range counts as read and is replaced by a limit, an infinity or a zero.
 */
#include "patch/PatchNumbers.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace ZunoCtrl {

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Strips one leading '+' unless it is followed by a sign.
std::string_view StripPlus(std::string_view text)
{
    // from_chars takes no leading '+', so "+5" becomes "5" here. "+-5" is left alone and then
    // refused, where stripping would let it pass as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

} // namespace

std::string FormatPatchInt(long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatPatchFloat(float value)
{
    char buffer[64];
    // Through double, as a stream prints a float: the digits are those of the
    // float's exact value.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

const char* FormatPatchBool(bool value)
{
    return value ? "true" : "false";
}

bool ParsePatchInteger(std::string_view text, long long& out)
{
    text = StripPlus(Trim(text));
    if (text.empty())
        return false;
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Comes before the range check: an out-of-range number is still consumed to its last digit, so
    // trailing characters are refused there too. Text with no number leaves the pointer at the
    // start and fails here as well.
    if (result.ptr != text.data() + text.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        out = text.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        return true;
    }
    if (result.ec != std::errc())
        return false;
    out = value;
    return true;
}

bool ParsePatchReal(std::string_view text, double& out)
{
    text = StripPlus(Trim(text));
    if (text.empty())
        return false;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ptr != text.data() + text.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports the same error for too large and too small and leaves `value`
        // untouched, so the text has to tell them apart. 1e400 gives infinity; -1e-400 has a minus
        // after the e and gives negative zero.
        const bool negative = text.front() == '-';
        // Too small when the exponent is negative, or, without one, when every digit
        // before the point is zero; too large otherwise.
        const auto e = text.find_first_of("eE");
        bool tiny;
        if (e != std::string_view::npos) {
            tiny = e + 1 < text.size() && text[e + 1] == '-';
        } else {
            const std::string_view whole = text.substr(0, text.find('.'));
            tiny = whole.find_first_not_of("+-0") == std::string_view::npos;
        }
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        out = negative ? -magnitude : magnitude;
        return true;
    }
    if (result.ec != std::errc())
        return false;
    out = value;
    return true;
}

bool ParsePatchBool(std::string_view text, bool& out)
{
    text = Trim(text);
    if (text == "true" || text == "1") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

} // namespace ZunoCtrl
