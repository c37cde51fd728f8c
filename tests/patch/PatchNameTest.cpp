// The patch-name rule and the patches directory.
#include "patch/PatchesDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct NameCase {
    std::string name;
    bool valid;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    out << '"';
    for (char ch : c.name)
        out << (ch == '\0' ? std::string("\\0") : std::string(1, ch));
    return out << '"';
}

class PatchNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(PatchNameRule, AcceptsOnlyPlainFileNames)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(ZunoCtrl::IsValidPatchName(c.name), c.valid) << "name: \"" << c.name << "\"";
    // The path is built only for names that pass the rule.
    EXPECT_EQ(ZunoCtrl::GetPatchFilePath(c.name).empty(), !c.valid) << "name: \"" << c.name << "\"";
}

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
        NameCase{std::string("\0", 1), false}));

TEST(PatchesDirectory, IsUnderTheUserDataDirectory)
{
    const char* old = std::getenv("ZUNOCTRL_DATA_DIR");
    std::string saved = old ? old : "";
    setenv("ZUNOCTRL_DATA_DIR", "/tmp/zuno-data-test", 1);
    EXPECT_EQ(zuno::GetPatchesDirectory(), "/tmp/zuno-data-test/patches");
    EXPECT_EQ(ZunoCtrl::GetPatchFilePath("Beta one"), "/tmp/zuno-data-test/patches/Beta one");
    if (old)
        setenv("ZUNOCTRL_DATA_DIR", saved.c_str(), 1);
    else
        unsetenv("ZUNOCTRL_DATA_DIR");
}

} // namespace
