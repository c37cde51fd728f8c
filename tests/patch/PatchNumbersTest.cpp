// Numbers as patch files hold them: the writer's forms, and parsing that neither
// depends on the locale nor fails on values beyond a type's range.
#include "patch/PatchNumbers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "GermanLocale.h"

namespace ZunoCtrl {
namespace {

struct FloatCase {
    float value;
    const char* text;
};

TEST(PatchNumbers, FloatsHaveSeventeenSignificantDigitsInGeneralNotation)
{
    const FloatCase cases[] = {
        {0.5f, "0.5"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {100.0f, "100"},
        {-640.0f, "-640"},
        {0.3f, "0.30000001192092896"},
        {0.1f, "0.10000000149011612"},
        {33.3f, "33.299999237060547"},
        {1e-5f, "9.9999997473787516e-06"},
        {1e20f, "1.0000000200408773e+20"},
        {16384.0f, "16384"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPatchFloat(c.value), c.text);
}

TEST(PatchNumbers, FloatTextIsWhatAClassicStreamWritesAndReadsBackExactly)
{
    // Every float a stream with precision 17 would print (that is what patch files
    // have always held), and each reads back as the same float.
    uint32_t bits = 0x3f800001u;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so every run walks the same bit patterns.
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // A NaN compares unequal to itself and would fail the round trip below.
        if (!std::isfinite(f))
            continue;
        std::ostringstream stream;
        // A new stream takes the global locale, so the reference is pinned to the classic one.
        stream.imbue(std::locale::classic());
        stream.precision(17);
        stream << f;
        const std::string text = FormatPatchFloat(f);
        ASSERT_EQ(text, stream.str());
        double back = 0;
        ASSERT_TRUE(ParsePatchReal(text, back));
        // Widening a float to double is exact and 17 digits identify any double, so narrowing the
        // parsed value must give back f itself.
        ASSERT_EQ(static_cast<float>(back), f) << text;
    }
}

TEST(PatchNumbers, IntegersAndBools)
{
    EXPECT_EQ(FormatPatchInt(1073741824), "1073741824");
    EXPECT_EQ(FormatPatchInt(-1), "-1");
    // The minimum has no positive counterpart in long long, so a formatter that negated first
    // would overflow here.
    EXPECT_EQ(FormatPatchInt(std::numeric_limits<long long>::min()), "-9223372036854775808");
    EXPECT_STREQ(FormatPatchBool(true), "true");
    EXPECT_STREQ(FormatPatchBool(false), "false");
}

// value counts only where ok is true; the loop does not check the output of a refused text.
struct IntegerCase {
    const char* text;
    bool ok;
    long long value;
};

TEST(PatchNumbers, IntegerParsing)
{
    const IntegerCase cases[] = {
        {"0", true, 0},
        {"-1", true, -1},
        {"+12", true, 12},
        {" \t\n42\r\n", true, 42},
        {"1073741824", true, 1073741824},
        {"99999999999999999999", true, std::numeric_limits<long long>::max()},
        {"-99999999999999999999", true, std::numeric_limits<long long>::min()},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"1 2", false, 0},
        {"+-1", false, 0},
        {"1.073.741.824", false, 0},
    };
    for (const auto& c : cases) {
        long long value = 0;
        EXPECT_EQ(ParsePatchInteger(c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

struct RealCase {
    const char* text;
    bool ok;
    double value;
};

// Magnitudes beyond a double's range still count as numbers: 1e999 becomes infinity and 1e-999
// becomes zero. The long literal is one string in adjacent pieces, which underflows through more
// than 300 zeros instead of an exponent.
TEST(PatchNumbers, RealParsing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const RealCase cases[] = {
        {"0.5", true, 0.5},
        {"-12.75", true, -12.75},
        {"+3", true, 3.0},
        {" 1e3 ", true, 1000.0},
        {"9.9999997473787516e-06", true, 9.9999997473787516e-06},
        {"inf", true, inf},
        {"-inf", true, -inf},
        {"1e999", true, inf},
        {"-1e999", true, -inf},
        {"1e-999", true, 0.0},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000001",
         true, 0.0},
        {"0,5", false, 0},
        {"", false, 0},
        {"x", false, 0},
        {"1.5.2", false, 0},
    };
    for (const auto& c : cases) {
        // No accepted case expects -1, so a parse that returned true without storing a value would
        // show.
        double value = -1;
        EXPECT_EQ(ParsePatchReal(c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    double nan = 0;
    ASSERT_TRUE(ParsePatchReal("nan", nan));
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PatchNumbers, BoolParsing)
{
    // The accepted texts alternate true, false, true, so each has to overwrite the value left by
    // the one before.
    bool value = false;
    EXPECT_TRUE(ParsePatchBool("true", value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(ParsePatchBool(" false ", value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(ParsePatchBool("1", value));
    EXPECT_TRUE(value);
    EXPECT_FALSE(ParsePatchBool("wahr", value));
    EXPECT_FALSE(ParsePatchBool("yes", value));
    EXPECT_FALSE(ParsePatchBool("", value));
}

TEST(PatchNumbers, AGermanLocaleChangesNothing)
{
    testing::GermanLocaleScope german;
    // The locale is in force: a stream made now writes a decimal comma and groups.
    std::ostringstream stream;
    stream << 0.5 << ' ' << 1073741824;
    // Fatal, because without the German locale the checks below would pass and prove nothing.
    ASSERT_EQ(stream.str(), "0,5 1.073.741.824");

    EXPECT_EQ(FormatPatchFloat(0.5f), "0.5");
    EXPECT_EQ(FormatPatchFloat(-12.75f), "-12.75");
    EXPECT_EQ(FormatPatchInt(1073741824), "1073741824");
    double real = 0;
    // A parser that followed the locale would not take the point as the decimal separator. 0.25 is
    // exact in binary, so plain equality holds.
    EXPECT_TRUE(ParsePatchReal("0.25", real));
    EXPECT_EQ(real, 0.25);
    long long integer = 0;
    EXPECT_TRUE(ParsePatchInteger("1073741824", integer));
    EXPECT_EQ(integer, 1073741824);
}

} // namespace
} // namespace ZunoCtrl
