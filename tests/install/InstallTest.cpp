// The installed program, as a user gets it from `make install`: the staged tree
// made by StageInstall.cmake (installed with DESTDIR, then moved) must run from
// anywhere without the build tree, name the version it was built from, carry a
// valid desktop entry with its icon in the sizes desktops use, and manual pages
// that render; the manual pages and the README must name every option the
// programs offer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kPrograms[] = {"zunoctrl", "zunoctrl-detect", "zunoctrl-patch"};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

struct Result {
    int status = -1;  // exit status; -1 when it could not run or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (an absolute path, or a name searched on the PATH) in `cwd` with this
// process's environment changed by `env`: "NAME=value" sets, "NAME" alone removes.
Result RunProgram(const std::vector<std::string>& argv, const fs::path& cwd,
               const std::vector<std::string>& env = {}) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& change : env) {
        const size_t eq = change.find('=');
        if (eq == std::string::npos)
            vars.erase(change);
        else
            vars[change.substr(0, eq)] = change.substr(eq + 1);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : vars)
        envStrings.push_back(name + "=" + value);

    char outName[] = "/tmp/zunoctrl-install-out.XXXXXX";
    char errName[] = "/tmp/zunoctrl-install-err.XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    Result run;
    if (outFd < 0 || errFd < 0) {
        if (outFd >= 0)
            close(outFd);
        if (errFd >= 0)
            close(errFd);
        return run;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    close(outFd);
    close(errFd);
    run.out = ReadFile(outName);
    run.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

// Width and height from a PNG file's header; 0 x 0 when it is no PNG.
std::pair<unsigned, unsigned> PngSize(const fs::path& path) {
    const std::string data = ReadFile(path);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        return (unsigned(uint8_t(data[at])) << 24) | (unsigned(uint8_t(data[at + 1])) << 16) |
               (unsigned(uint8_t(data[at + 2])) << 8) | unsigned(uint8_t(data[at + 3]));
    };
    return {be32(16), be32(20)};
}

// The options a program's --help lists: every "--word" and "-x" that starts an
// option line or follows ", " on it.
std::set<std::string> OptionsInHelp(const std::string& help) {
    std::set<std::string> options;
    static const std::regex option(R"((?:^|[\s,\[])(--?[a-z][a-z-]*))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), option); it != std::sregex_iterator(); ++it)
            options.insert((*it)[1]);
    }
    return options;
}

bool Contains(const std::string& text, const std::string& word) {
    // The whole option: "--frames" is not found in "--framesN", nor "-h" in "-help".
    static const std::string optionChars = "abcdefghijklmnopqrstuvwxyz-";
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        const bool startOk = at == 0 || optionChars.find(text[at - 1]) == std::string::npos;
        const bool endOk = end == text.size() || optionChars.find(text[end]) == std::string::npos;
        if (startOk && endOk)
            return true;
    }
    return false;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string recorded = Trim(ReadFile(ZUNO_STAGE_RECORD));
        ASSERT_FALSE(recorded.empty()) << "no staged installation: run through ctest (fixture install_stage)";
        folder = recorded;
        root = folder / "root";
        prefix = root / fs::path(ZUNO_INSTALL_PREFIX).relative_path();
        ASSERT_TRUE(fs::is_directory(prefix)) << prefix;
        work = folder / ("work-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(work);
        fs::create_directories(work / "elsewhere");
        fs::create_directories(work / "home");
        // A patch with every kind of control, where a user's patches are kept.
        fs::create_directories(work / "xdg/zunoctrl/patches");
        fs::copy_file(fs::path(ZUNO_SOURCE_DIR) / "docs/screenshots/patches/Live", work / "xdg/zunoctrl/patches/Live");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    fs::path Installed(const std::string& program) const { return prefix / "bin" / program; }

    // What a user's shell gives the installed program: no resource folder of the
    // tests, no display, a home and data folder of its own.
    std::vector<std::string> UserEnvironment() const {
        return {"ZUNOCTRL_RESOURCES", "DISPLAY", "WAYLAND_DISPLAY", "ZUNOCTRL_DATA_DIR",
                "XDG_DATA_HOME=" + (work / "xdg").string(), "HOME=" + (work / "home").string()};
    }

    // The headless start screen of the program at `exe` with the patch "Live" loaded,
    // saved to `png`.
    Result Screenshot(const fs::path& exe, const fs::path& png, std::vector<std::string> env,
                      bool hideTrees) const {
        env.push_back("ZUNOCTRL_DATA_DIR");
        env.push_back("XDG_DATA_HOME=" + (work / "xdg").string());
        std::vector<std::string> argv = {exe.string(), "--headless", "--frames", "5", "--patch", "Live",
                                         "--screenshot", png.string()};
        if (hideTrees)
            argv = HiddenTrees(argv);
        return RunProgram(argv, work / "elsewhere", env);
    }

    // argv run in a mount namespace of its own in which the build and the source
    // trees are empty folders. Without namespaces (no permission) argv as it is.
    std::vector<std::string> HiddenTrees(const std::vector<std::string>& argv) const {
        static int mode = -1;  // 0 none, 1 unshare -m, 2 unshare -rm
        if (mode < 0) {
            mode = 0;
            if (RunProgram({"unshare", "-m", "true"}, "/").status == 0)
                mode = 1;
            else if (RunProgram({"unshare", "-rm", "true"}, "/").status == 0)
                mode = 2;
            if (mode == 0)
                std::printf("note: no mount namespace here; the build tree stays visible\n");
        }
        if (mode == 0)
            return argv;
        std::string script = "set -e; mount -t tmpfs none \"$1\"; ";
        if (!fs::equivalent(ZUNO_SOURCE_DIR, ZUNO_BUILD_DIR))
            script += "[ -d \"$2\" ] && mount -t tmpfs none \"$2\"; ";
        script += "shift 2; exec \"$@\"";
        std::vector<std::string> wrapped = {"unshare", mode == 1 ? "-m" : "-rm", "sh", "-c", script, "sh",
                                            ZUNO_BUILD_DIR, ZUNO_SOURCE_DIR};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    fs::path folder, root, prefix, work;
};

TEST_F(InstallTest, InstalledProgramRunsFromAnywhereWithTheBuildTreeOutOfReach) {
    for (const char* program : kPrograms)
        EXPECT_TRUE(fs::is_regular_file(Installed(program)) && access(Installed(program).c_str(), X_OK) == 0)
            << program << " is not installed in " << prefix / "bin";

    // Every picture and font of the build, as it was built.
    const fs::path builtResources = fs::path(ZUNO_BUILD_DIR) / "resources";
    const fs::path installedResources = prefix / "share/zunoctrl/resources";
    size_t count = 0;
    for (const auto& file : fs::directory_iterator(builtResources)) {
        // The folder is also the build folder of resources/: only the resources count.
        const std::string ext = file.path().extension().string();
        if (ext != ".png" && ext != ".ttf" && ext != ".copyright")
            continue;
        const fs::path installed = installedResources / file.path().filename();
        EXPECT_TRUE(fs::is_regular_file(installed) && ReadFile(installed) == ReadFile(file.path()))
            << file.path().filename() << " is not installed as built";
        ++count;
    }
    EXPECT_GT(count, 0u);

    const fs::path installedShot = work / "installed.png";
    const Result installed = Screenshot(Installed("zunoctrl"), installedShot, UserEnvironment(), true);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.err, "");

    // The same frame from the build tree, with the build tree's pictures and fonts.
    const fs::path builtShot = work / "built.png";
    const Result built = Screenshot(ZUNOCTRL_EXECUTABLE, builtShot, {}, false);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(PngSize(installedShot), PngSize(builtShot));
    EXPECT_TRUE(ReadFile(installedShot) == ReadFile(builtShot))
        << "the installed program draws another picture than the built one: a picture or a font is missing "
           "from "
        << prefix / "share/zunoctrl/resources";
}

TEST_F(InstallTest, InstalledProgramReadsItsOwnPicturesEvenWhenTheBuildTreeIsThere) {
    // A copy of the installation whose canvas background is another picture: the
    // installed program must show that one, not the build tree's.
    const fs::path copy = work / "copy";
    fs::create_directories(copy / "bin");
    fs::copy(prefix / "share", copy / "share", fs::copy_options::recursive);
    fs::create_hard_link(Installed("zunoctrl"), copy / "bin" / "zunoctrl");
    const fs::path resources = copy / "share/zunoctrl/resources";
    fs::copy_file(resources / "padHover.png", resources / "background.png", fs::copy_options::overwrite_existing);

    const Result changed = Screenshot(copy / "bin" / "zunoctrl", work / "changed.png", UserEnvironment(), false);
    ASSERT_EQ(changed.status, 0) << changed.err;
    const Result built = Screenshot(ZUNOCTRL_EXECUTABLE, work / "built.png", {}, false);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_FALSE(ReadFile(work / "changed.png") == ReadFile(work / "built.png"))
        << "the installed program took its pictures from the build tree";
}

TEST_F(InstallTest, VersionNamesTheBuild) {
    const std::string version = Trim(ReadFile(fs::path(ZUNO_BUILD_DIR) / "version/version.txt"));
    ASSERT_FALSE(version.empty());
    for (const char* program : kPrograms) {
        const Result run = RunProgram({Installed(program).string(), "--version"}, work / "elsewhere", UserEnvironment());
        EXPECT_EQ(run.status, 0) << program << ": " << run.err;
        EXPECT_EQ(run.out, std::string(program) + " " + version + "\n");
    }

    // Built from a git working tree: the version names its tag or its commit.
    if (fs::exists(fs::path(ZUNO_SOURCE_DIR) / ".git")) {
        const Result tag = RunProgram({"git", "-C", ZUNO_SOURCE_DIR, "describe", "--tags", "--exact-match", "--match",
                                    "v[0-9]*", "HEAD"},
                                   "/");
        const Result commit = RunProgram({"git", "-C", ZUNO_SOURCE_DIR, "rev-parse", "--short=7", "HEAD"}, "/");
        ASSERT_EQ(commit.status, 0) << commit.err;
        if (tag.status == 0)
            EXPECT_EQ(version.rfind(Trim(tag.out).substr(1), 0), 0u) << version;
        else
            EXPECT_NE(version.find("-g" + Trim(commit.out)), std::string::npos) << version;
    }
}

// The version of sources without their own git history: an unpacked tarball, and
// one unpacked inside another repository (whose commits are not ours).
TEST_F(InstallTest, VersionFallsBackToTheProjectVersionWithoutHistory) {
    const fs::path outer = work / "outer";
    const fs::path tarball = outer / "zunoctrl-9.8.7";
    fs::create_directories(tarball);
    const std::vector<std::string> git = {"git", "-c", "user.name=t", "-c", "user.email=t@localhost", "-C",
                                          outer.string()};
    auto runGit = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = git;
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, outer, {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + (work / "home").string()});
    };
    const fs::path script = fs::path(ZUNO_SOURCE_DIR) / "version/BuildVersion.cmake";
    auto versionOf = [&](const fs::path& source) {
        const fs::path out = work / "v.cpp";
        const fs::path text = work / "v.txt";
        fs::remove(out);
        fs::remove(text);
        const Result run = RunProgram({ZUNO_CMAKE, "-DSOURCE_DIR=" + source.string(), "-DPROJECT_VERSION=9.8.7",
                                    "-DOUTPUT=" + out.string(), "-DTEXT_OUTPUT=" + text.string(), "-P",
                                    script.string()},
                                   work);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(out).find("\"" + Trim(ReadFile(text)) + "\""), std::string::npos);
        return Trim(ReadFile(text));
    };

    EXPECT_EQ(versionOf(tarball), "9.8.7");

    ASSERT_EQ(runGit({"init", "-q"}).status, 0);
    ASSERT_EQ(runGit({"commit", "-q", "--allow-empty", "-m", "outer"}).status, 0);
    ASSERT_EQ(runGit({"tag", "v1.0"}).status, 0);
    EXPECT_EQ(versionOf(tarball), "9.8.7");
    // The top of a repository is the sources' own history: its tag names the build.
    EXPECT_EQ(versionOf(outer), "1.0");
}

TEST_F(InstallTest, DesktopEntryIsValidAndNamesTheInstalledProgramAndIcon) {
    const fs::path entry = prefix / "share/applications/zunoctrl.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    const Result validate = RunProgram({"desktop-file-validate", entry.string()}, work);
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "") << "hints or warnings of desktop-file-validate";

    std::map<std::string, std::string> keys;
    std::istringstream lines(ReadFile(entry));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(keys["Name"], "ZunoCtrl");
    // Exec names the installed program by its path under the prefix.
    const std::string exec = keys["Exec"].substr(0, keys["Exec"].find(' '));
    EXPECT_EQ(exec, std::string(ZUNO_INSTALL_PREFIX) + "/bin/zunoctrl");
    EXPECT_TRUE(fs::equivalent(root / fs::path(exec).relative_path(), Installed("zunoctrl")));

    // The icon it names, in every size of the hicolor theme it is drawn in.
    ASSERT_EQ(keys["Icon"], "zunoctrl");
    const fs::path hicolor = prefix / "share/icons/hicolor";
    EXPECT_TRUE(fs::is_regular_file(hicolor / "scalable/apps/zunoctrl.svg"));
    EXPECT_NE(ReadFile(hicolor / "scalable/apps/zunoctrl.svg").find("<svg"), std::string::npos);
    std::set<unsigned> sizes;
    for (const auto& dir : fs::directory_iterator(hicolor)) {
        unsigned w = 0, h = 0;
        char x = 0;
        std::istringstream name(dir.path().filename().string());
        if (!(name >> w >> x >> h) || x != 'x')
            continue;
        const fs::path png = dir.path() / "apps/zunoctrl.png";
        ASSERT_TRUE(fs::is_regular_file(png)) << png;
        EXPECT_EQ(PngSize(png), std::make_pair(w, h)) << png;
        sizes.insert(w);
    }
    for (unsigned wanted : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u})
        EXPECT_EQ(sizes.count(wanted), 1u) << "no " << wanted << " pixel icon";
}

TEST_F(InstallTest, ManualPagesRenderAndNameEveryOptionOfTheirProgram) {
    const std::string readme = ReadFile(fs::path(ZUNO_SOURCE_DIR) / "README.md");
    ASSERT_FALSE(readme.empty());
    for (const char* program : kPrograms) {
        const fs::path page = prefix / "share/man/man1" / (std::string(program) + ".1");
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        const Result man = RunProgram({"man", "--warnings", "-l", page.string()}, work,
                                   {"MANWIDTH=200", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C", "MAN_KEEP_FORMATTING"});
        EXPECT_EQ(man.status, 0) << program << ": " << man.err;
        EXPECT_EQ(man.err, "") << program << ": warnings of man";
        EXPECT_NE(man.out.find(std::string(program) + " - "), std::string::npos)
            << program << ": the NAME section does not name the program";
        EXPECT_EQ(man.out.find("@ZUNO_"), std::string::npos) << program << ": a placeholder is left";

        const Result help = RunProgram({Installed(program).string(), "--help"}, work, UserEnvironment());
        ASSERT_EQ(help.status, 0) << program << ": " << help.err;
        const std::set<std::string> options = OptionsInHelp(help.out);
        EXPECT_TRUE(options.count("--help")) << program << ": no options found in --help";
        for (const std::string& option : options) {
            EXPECT_TRUE(Contains(man.out, option))
                << program << " --help lists " << option << ", its manual page (share/man/" << program
                << ".1.in) does not";
            EXPECT_TRUE(Contains(readme, option))
                << program << " --help lists " << option << ", README.md does not";
        }
    }
}

} // namespace
