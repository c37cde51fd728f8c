/*
 * Exercises the file helpers against real directories: where user data and resources are looked
 * up, and how files are listed, found, created and deleted. The fixture gives each test an empty
 * temporary root and removes it afterwards. Lookups depend on environment variables, so tests pin
 * those through ScopedEnv, whose nested scopes undo their changes in reverse order.
 */
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied before the change, since setenv
    // may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name))
            saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Kept as a pointer and used again in the destructor, so the string must outlive the object;
    // the tests pass literals.
    const char* name;
    // Empty optional means the variable was unset, which differs from set to an empty string.
    std::optional<std::string> saved;
};

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and is read only
        // after the call.
        char pattern[] = "/tmp/zuno-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path root;
};

TEST_F(FileUtilsTest, UserDataDirectoryFollowsTheEnvironment) {
    {
        // With both variables set, this one wins and is used as it stands, while the XDG path
        // below gets /zunoctrl appended.
        ScopedEnv data("ZUNOCTRL_DATA_DIR", "/some/test/dir");
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(zuno::GetUserDataDirectory(), "/some/test/dir");
    }
    // Stays unset for the rest of the test, so a value from the surrounding environment cannot
    // decide the cases below.
    ScopedEnv data("ZUNOCTRL_DATA_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(zuno::GetUserDataDirectory(), "/xdg/data/zunoctrl");
    }
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(zuno::GetUserDataDirectory(), "/home/tester/.local/share/zunoctrl");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "");
        EXPECT_EQ(zuno::GetUserDataDirectory(), "/home/tester/.local/share/zunoctrl");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/dir"); // not absolute: ignored
        EXPECT_EQ(zuno::GetUserDataDirectory(), "/home/tester/.local/share/zunoctrl");
    }
}

TEST_F(FileUtilsTest, CreateDirectoryMakesParentsAndAcceptsExisting) {
    const std::string deep = (root / "a" / "b" / "patches").string();
    EXPECT_TRUE(zuno::CreateDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(zuno::CreateDirectory(deep)) << "an existing directory is fine";
    Touch(root / "plain");
    EXPECT_FALSE(zuno::CreateDirectory((root / "plain").string())) << "a file is in the way";
    EXPECT_FALSE(zuno::CreateDirectory((root / "plain" / "sub").string()));
    EXPECT_FALSE(zuno::CreateDirectory(""));
}

TEST_F(FileUtilsTest, ListsBareNamesOfRegularFilesSorted) {
    Touch(root / "zeta");
    Touch(root / "Alpha");
    Touch(root / "my patch");
    Touch(root / ".hidden");
    fs::create_directory(root / "subdir");
    Touch(root / "subdir" / "inner");
    std::vector<std::string> files{"stale entry"};
    ASSERT_TRUE(zuno::ListFilesInDirectory(root.string(), files));
    // Hidden files are listed, the subdirectory and its content are not. The order is by byte
    // value: '.' before 'A' before 'm' before 'z'.
    EXPECT_EQ(files, (std::vector<std::string>{".hidden", "Alpha", "my patch", "zeta"}));
}

TEST_F(FileUtilsTest, ListingAMissingDirectoryFails) {
    std::vector<std::string> files{"stale entry"};
    EXPECT_FALSE(zuno::ListFilesInDirectory((root / "missing").string(), files));
    EXPECT_TRUE(files.empty());
    // An empty directory gives the same empty list as a missing one, so only the return value
    // tells them apart.
    ASSERT_TRUE(zuno::ListFilesInDirectory(root.string(), files));
    EXPECT_TRUE(files.empty());
}

TEST_F(FileUtilsTest, ExistsAndDelete) {
    const auto file = (root / "patch").string();
    EXPECT_FALSE(zuno::DoesFileExist(file));
    EXPECT_FALSE(zuno::DeleteFile(file));
    Touch(file);
    EXPECT_TRUE(zuno::DoesFileExist(file));
    EXPECT_TRUE(zuno::DeleteFile(file));
    EXPECT_FALSE(zuno::DoesFileExist(file));
    EXPECT_FALSE(zuno::DoesFileExist(""));

    // Directories are not files to delete.
    fs::create_directory(root / "dir");
    // Makes the directory non-empty, so the check below also shows that nothing inside it was
    // deleted.
    Touch(root / "dir" / "keep");
    EXPECT_FALSE(zuno::DeleteFile((root / "dir").string()));
    EXPECT_TRUE(fs::exists(root / "dir" / "keep"));
}

TEST_F(FileUtilsTest, ResourcesAreFoundInTheConfiguredDirectoryFirst) {
    fs::create_directories(root / "res");
    Touch(root / "res" / "OpenSans-CondLight.ttf");
    // The temporary path lives until the end of this statement, which is enough because setenv
    // copies the value.
    ScopedEnv res("ZUNOCTRL_RESOURCES", (root / "res").c_str());
    auto dirs = zuno::GetResourceDirectories();
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], (root / "res").string());
    EXPECT_EQ(zuno::GetDirectoryForFile("OpenSans-CondLight", "ttf"), (root / "res" / "OpenSans-CondLight.ttf").string());
    // Not present anywhere: the path in the first directory.
    EXPECT_EQ(zuno::GetDirectoryForFile("missing", "png"), (root / "res" / "missing.png").string());
    // An empty extension adds no trailing dot.
    EXPECT_EQ(zuno::GetDirectoryForFile("noext", ""), (root / "res" / "noext").string());
}

TEST_F(FileUtilsTest, ResourcesFallBackToTheBuildTreeAndTheInstalledTree) {
    ScopedEnv res("ZUNOCTRL_RESOURCES", nullptr);
    auto dirs = zuno::GetResourceDirectories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(fs::path(dirs[0]).filename(), "resources");
    // The installed tree is share/zunoctrl/resources under the executable's prefix.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // Two parent steps drop the file name and its directory: /p/bin/x gives /p, and so
    // /p/share/zunoctrl/resources.
    EXPECT_EQ(dirs[1], (exe.parent_path().parent_path() / "share/zunoctrl/resources").lexically_normal().string());

}

} // namespace
