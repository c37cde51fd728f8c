#pragma once
// Numbers in patch files, written and read the same way whatever locale the
// process runs under: a patch saved under a locale with a decimal comma or digit
// grouping reads back the same everywhere.
#include <string>
#include <string_view>

namespace ZunoCtrl {

// Decimal, no grouping.
std::string FormatPatchInt(long long value);
// 17 significant digits in general notation, as printf's "%.17g": 0.5 is "0.5",
// 0.1f is "0.10000000149011612". Enough to give back the same float.
std::string FormatPatchFloat(float value);
// "true" or "false".
const char* FormatPatchBool(bool value);

// The parsers ignore white space around the number and accept a leading '+'. They
// return false when the text is no number at all (empty, letters, trailing
// characters); a number beyond the limits of the type is not an error.

// Saturates at the 64-bit limits.
bool ParsePatchInteger(std::string_view text, long long& out);
// Decimal or exponent notation, "inf" and "nan" too. A magnitude beyond double gives
// an infinity, one below the smallest double gives zero, with the number's sign.
bool ParsePatchReal(std::string_view text, double& out);
// "true", "false", "1" or "0".
bool ParsePatchBool(std::string_view text, bool& out);

} // namespace ZunoCtrl
