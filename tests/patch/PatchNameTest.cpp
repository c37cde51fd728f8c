// The patch-name rule and the patches directory.
#include "patch/PatchesDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// The name is a std::string because some cases hold a NUL byte, which would end a C string early.
struct NameCase {
    std::string name;
    bool valid;
};

// googletest prints a failing parameter through this operator and finds it because it shares a
// namespace with NameCase. Control bytes, DEL and everything above come out as hex: 0xE9 prints as
// e9 after the \x, from hex[14] and hex[9].
std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    out << '"';
    for (char ch : c.name) {
        // Where char is signed, 0xE9 is negative and would index before the start of hex.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7F) {
            const char* hex = "0123456789abcdef";
            out << "\\x" << hex[byte >> 4] << hex[byte & 15];
        } else {
            out << ch;
        }
    }
    return out << '"';
}

class PatchNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(PatchNameRule, AcceptsOnlyPlainFileNames)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(ZunoCtrl::IsValidPatchName(c.name), c.valid) << c;
    // The path is built only for names that pass the rule.
    EXPECT_EQ(ZunoCtrl::GetPatchFilePath(c.name).empty(), !c.valid) << c;
}

// Names with a NUL pass their length explicitly, since otherwise "nul\0byte" would shrink to the
// plain name "nul". The reserved save prefix counts only at the start of a name and with its final
// dash, so ".zunoctrl-save" and "my .zunoctrl-save-" stay valid.
INSTANTIATE_TEST_SUITE_P(
    Names, PatchNameRule,
    ::testing::Values(
        NameCase{"Alpha", true},
        NameCase{"my patch 2", true},         // spaces are kept as typed
        NameCase{".hidden", true},            // a leading dot is still a plain name
        NameCase{"...", true},
        NameCase{"a.b", true},
        NameCase{"", false},
        NameCase{".", false},
        NameCase{"..", false},
        NameCase{"../escape", false},
        NameCase{"sub/dir", false},
        NameCase{"/etc/passwd", false},
        NameCase{"trailing/", false},
        NameCase{"back\\slash", false},
        NameCase{"..\\up", false},
        NameCase{std::string("nul\0byte", 8), false},
        NameCase{std::string("\0", 1), false},
        NameCase{"Caf\xC3\xA9 \xE2\x99\xAB", true},  // any printable UTF-8
        NameCase{"tab\tname", false},
        NameCase{"line\nbreak", false},
        NameCase{"cr\r", false},
        NameCase{"\x1B[31mred", false},                // an escape sequence
        NameCase{"del\x7F", false},
        NameCase{"c1\xC2\x9B" "2J", false},            // U+009B, the one-byte CSI
        NameCase{"latin1 caf\xE9", false},              // not UTF-8
        NameCase{"cut \xE2\x99", false},               // a sequence cut short
        NameCase{"overlong \xC0\xAF", false},          // an overlong "/"
        NameCase{".zunoctrl-save-1234", false},         // a save in progress
        NameCase{".zunoctrl-save-", false},
        NameCase{".zunoctrl-save", true},
        NameCase{"my .zunoctrl-save-", true}));

TEST(PatchesDirectory, IsUnderTheUserDataDirectory)
{
    const char* old = std::getenv("ZUNOCTRL_DATA_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("ZUNOCTRL_DATA_DIR", "/tmp/zuno-data-test", 1);
    EXPECT_EQ(zuno::GetPatchesDirectory(), "/tmp/zuno-data-test/patches");
    EXPECT_EQ(ZunoCtrl::GetPatchFilePath("Beta one"), "/tmp/zuno-data-test/patches/Beta one");
    // The environment belongs to the whole process, so a variable that was unset is unset again
    // rather than left empty. The checks above are EXPECTs, so a failure still gets here.
    if (old)
        setenv("ZUNOCTRL_DATA_DIR", saved.c_str(), 1);
    else
        unsetenv("ZUNOCTRL_DATA_DIR");
}

} // namespace
