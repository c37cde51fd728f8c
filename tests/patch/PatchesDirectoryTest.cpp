// What the patches directory offers as patches, and what a name in it stands for:
// only regular files that are not links, under names that could have been typed.
#include "patch/PatchesDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ZunoCtrl::PatchFileState;

// Each test gets a private data directory, with patches inside it and outside beside that. The
// functions under test take no path, so ZUNOCTRL_DATA_DIR is what leads them here and must be set
// before they are called.
class PatchesDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zuno-patchdir-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp/zuno-patchdir";
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // hadOld keeps unset apart from set but empty, so TearDown can restore either.
        const char* old = std::getenv("ZUNOCTRL_DATA_DIR");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        setenv("ZUNOCTRL_DATA_DIR", root.c_str(), 1);
        patches = root + "/patches";
        outside = root + "/outside";
        fs::create_directories(patches);
        fs::create_directories(outside);
        // Lies beside patches, so the name "../outside/secret" reaches a file that exists: a
        // refusal has to come from the name, not from a missing file.
        Write(outside + "/secret", "<not yours/>");
    }
    void TearDown() override
    {
        if (hadOld)
            setenv("ZUNOCTRL_DATA_DIR", oldValue.c_str(), 1);
        else
            unsetenv("ZUNOCTRL_DATA_DIR");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next step looks at it.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::string In(const std::string& name) const { return patches + "/" + name; }

    // One entry of every kind that is not a patch, beside two patches.
    void FillWithEverything()
    {
        Write(In("Alpha"), "<patch/>");
        Write(In("beta two"), "<patch/>");
        fs::create_symlink(outside + "/secret", In("link to a file"));
        fs::create_symlink(outside, In("link to a directory"));
        fs::create_symlink(outside + "/gone", In("dangling link"));
        // Points at a valid patch in the same directory, so only being a link can rule it out.
        fs::create_symlink(In("Alpha"), In("link to a patch"));
        fs::create_directories(In("folder"));
        ASSERT_EQ(mkfifo(In("pipe").c_str(), 0600), 0);
        // These four are regular files that only their names disqualify: three hold control
        // characters, and \xE9 with no continuation bytes after it is not valid UTF-8.
        Write(In("new\nline"), "<patch/>");
        Write(In("tab\there"), "<patch/>");
        Write(In("esc\x1B[2J"), "<patch/>");
        Write(In("latin1 caf\xE9"), "<patch/>");
        Write(In(".zunoctrl-save-4711"), "<half a patch");
    }

    std::string root, patches, outside;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(PatchesDirectoryTest, ListsOnlyRegularFilesUnderTypableNames)
{
    FillWithEverything();
    std::vector<std::string> names;
    ASSERT_TRUE(ZunoCtrl::ListPatchNames(names));
    // Two of the thirteen entries remain, and comparing whole vectors fixes their order too.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta two"}));
}

TEST_F(PatchesDirectoryTest, AMissingDirectoryHoldsNoPatches)
{
    fs::remove_all(patches);
    // The stale entry shows that the list is replaced, not appended to, on success and, further
    // down, on failure.
    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(ZunoCtrl::ListPatchNames(names));
    EXPECT_TRUE(names.empty());

    // A file where the directory should be cannot be read as one.
    Write(patches, "not a directory");
    names = {"stale"};
    EXPECT_FALSE(ZunoCtrl::ListPatchNames(names));
    EXPECT_TRUE(names.empty());
}

TEST_F(PatchesDirectoryTest, StateOfANameFollowsNoLink)
{
    FillWithEverything();
    // Free means that nothing has the name, while Taken covers both entries that are not patches
    // and names that are not allowed.
    struct Case {
        std::string name;
        PatchFileState state;
    };
    const Case cases[] = {
        {"Alpha", PatchFileState::Patch},
        {"not there", PatchFileState::Free},
        {"link to a file", PatchFileState::Taken},
        {"link to a patch", PatchFileState::Taken},
        {"link to a directory", PatchFileState::Taken},
        {"dangling link", PatchFileState::Taken},  // a save must not create its target
        {"folder", PatchFileState::Taken},
        {"pipe", PatchFileState::Taken},
        {"../outside/secret", PatchFileState::Taken},  // no valid name
        {"new\nline", PatchFileState::Taken},
        {".zunoctrl-save-4711", PatchFileState::Taken},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZunoCtrl::GetPatchFileState(c.name), c.state) << c.name;
}

TEST_F(PatchesDirectoryTest, DeletesPatchesOnly)
{
    FillWithEverything();
    for (const char* name : {"link to a file", "link to a patch", "dangling link", "folder", "pipe",
                             "../outside/secret", "not there"})
        EXPECT_FALSE(ZunoCtrl::DeletePatchFile(name)) << name;
    // Every entry is still there, and so is what the links point to.
    for (const char* name : {"link to a file", "link to a patch", "dangling link", "folder", "pipe"})
        EXPECT_TRUE(fs::symlink_status(In(name)).type() != fs::file_type::not_found) << name;
    EXPECT_TRUE(fs::exists(outside + "/secret"));

    // Alpha goes from Patch to Free, so a second delete finds nothing and returns false, as for
    // "not there" above.
    EXPECT_TRUE(ZunoCtrl::DeletePatchFile("Alpha"));
    EXPECT_EQ(ZunoCtrl::GetPatchFileState("Alpha"), PatchFileState::Free);
    EXPECT_FALSE(ZunoCtrl::DeletePatchFile("Alpha"));
}

} // namespace
