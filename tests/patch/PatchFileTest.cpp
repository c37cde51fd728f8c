// Patch files on disk: a save replaces the old file only once the new one is
// complete, even when the process dies or the disk fills up on the way; a read takes
// only a regular file of a patch's size.
#include "patch/PatchFile.h"
#include "patch/PatchesDirectory.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PatchTestSupport.h"
#include "patch/PatchXmlDocument.h"
#include "platform/FileUtils.h"

namespace fs = std::filesystem;

// The test binary is linked with --wrap=rename: a forked child that sets this dies
// right before the rename, as a save interrupted by a crash would.
static bool dieBeforeRename = false;

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to)
{
    if (dieBeforeRename)
        ::_exit(86);
    return __real_rename(from, to);
}

namespace ZunoCtrl {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class PatchFileTest : public testing::PatchFixture {
protected:
    void SetUp() override
    {
        PatchFixture::SetUp();
        ASSERT_TRUE(zuno::CreateDirectory(PatchesDir()));
        path = PatchesDir() + "/Live Set";
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(PatchesDir()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string path;
};

TEST_F(PatchFileTest, WritesTheFileAndLeavesNoTemporaryFile)
{
    std::string error;
    ASSERT_TRUE(WritePatchFileAtomically(path, "first", error)) << error;
    EXPECT_EQ(ReadFile(path), "first");
    ASSERT_TRUE(WritePatchFileAtomically(path, "second, longer", error)) << error;
    EXPECT_EQ(ReadFile(path), "second, longer");
    EXPECT_EQ(Files(), std::vector<std::string>{"Live Set"});
    // A new file gets the permissions any new file gets, not those of a private
    // temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PatchFileTest, ASaveInterruptedBeforeTheRenameLeavesTheOldPatch)
{
    WriteFile(path, "the old patch");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dieBeforeRename = true;
        std::string error;
        WritePatchFileAtomically(path, "the new patch, never finished", error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 86) << "the save did not reach the rename";

    EXPECT_EQ(ReadFile(path), "the old patch");
    // What the crash left is a complete temporary file whose name marks it as no patch.
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rfind(PatchSaveTempPrefix, 0), 0u) << files[0];
    EXPECT_EQ(ReadFile(PatchesDir() + "/" + files[0]), "the new patch, never finished");
    EXPECT_EQ(files[1], "Live Set");
    // The load dialog's list shows the patch alone, and the stray file cannot be
    // loaded or saved to by name.
    std::vector<std::string> listed;
    ASSERT_TRUE(ListPatchNames(listed));
    EXPECT_EQ(listed, std::vector<std::string>{"Live Set"});
    EXPECT_FALSE(IsValidPatchName(files[0]));

    // The next save works and replaces the patch.
    std::string error;
    ASSERT_TRUE(WritePatchFileAtomically(path, "saved again", error)) << error;
    EXPECT_EQ(ReadFile(path), "saved again");
}

TEST_F(PatchFileTest, AFullDiskFailsTheSaveAndKeepsTheOldPatch)
{
    WriteFile(path, "the old patch");
    // The process may not write files beyond 64 bytes: writes past that fail as on a
    // full disk.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved = WritePatchFileAtomically(path, std::string(4096, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), "the old patch");
    EXPECT_EQ(Files(), std::vector<std::string>{"Live Set"});
}

TEST_F(PatchFileTest, AFailedRenameRemovesTheTemporaryFile)
{
    // A directory of that name cannot be replaced by a file.
    ASSERT_TRUE(zuno::CreateDirectory(path + "/inside"));
    std::string error;
    EXPECT_FALSE(WritePatchFileAtomically(path, "data", error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_EQ(Files(), std::vector<std::string>{"Live Set"});
}

TEST_F(PatchFileTest, ASaveIntoAMissingDirectoryFails)
{
    std::string error;
    EXPECT_FALSE(WritePatchFileAtomically(PatchesDir() + "/no such dir/Patch", "data", error));
    EXPECT_NE(error.find("cannot create a file"), std::string::npos) << error;
}

TEST_F(PatchFileTest, ReadsARegularFile)
{
    WriteFile(path, "<cereal/>");
    std::string contents, error;
    ASSERT_TRUE(ReadPatchFile(path, contents, error)) << error;
    EXPECT_EQ(contents, "<cereal/>");
}

TEST_F(PatchFileTest, RefusesWhatIsNoPatchFile)
{
    ASSERT_TRUE(zuno::CreateDirectory(PatchesDir() + "/folder"));
    ASSERT_EQ(::mkfifo((PatchesDir() + "/pipe").c_str(), 0600), 0);
    WriteFile(PatchesDir() + "/huge", "");
    ASSERT_EQ(::truncate((PatchesDir() + "/huge").c_str(), static_cast<off_t>(PatchXmlDocument::MaxBytes + 1)), 0);

    const std::pair<const char*, const char*> cases[] = {
        {"missing", "no such file"},
        {"folder", "is a directory"},
        {"pipe", "not a regular file"}, // and it does not wait for a writer
        {"huge", "larger than 8 MB"},
    };
    for (const auto& [name, message] : cases) {
        std::string contents = "unchanged", error;
        EXPECT_FALSE(ReadPatchFile(PatchesDir() + "/" + name, contents, error)) << name;
        EXPECT_NE(error.find(message), std::string::npos) << name << ": " << error;
        EXPECT_EQ(contents, "unchanged");
    }
}

} // namespace
} // namespace ZunoCtrl
