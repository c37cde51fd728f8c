// zunoctrl-patch as a program: the listing of a patch, a resave that gives back what
// the program wrote, and the errors with their exit status.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef ZUNO_PATCH_TOOL
#error "ZUNO_PATCH_TOOL must name the tool"
#endif

namespace {

namespace fs = std::filesystem;

// Joins the name onto the fixture directory named by the ZUNO_PATCH_FIXTURES macro, so the tests
// do not depend on the directory they are started from.
std::string Fixture(const std::string& name)
{
    return std::string(ZUNO_PATCH_FIXTURES) + "/" + name;
}

// Reads in binary, so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string and no error, which is why the tests also look at the tool's status.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one run of the tool left behind. The status stays -1 when the tool could not be started or
// did not exit normally, a value that no real exit status (0 to 255) can equal.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class PatchToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test has its own directory. The name of a parameterised test contains a slash, as
        // in "SayWhatIsWrongWithTheirStatus/3", so this can be two levels deep and needs
        // create_directories below.
        dir = fs::temp_directory_path() /
              ("zuno-patch-tool-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left, so that no test finds an old
        // output file.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool through the shell and waits for it. The arguments are shell text, so paths go
    // through Q(). Standard output comes through the pipe and standard error goes to a file, which
    // keeps the two apart and leaves only one stream to drain.
    ToolRun Tool(const std::string& args)
    {
        ToolRun r;
        const std::string errFile = (dir / "stderr").string();
        // A time limit, so that a tool that hangs fails the test instead.
        const std::string command = std::string("timeout 60 '") + ZUNO_PATCH_TOOL + "' " + args + " 2>'" + errFile + "'";
        FILE* p = ::popen(command.c_str(), "r");
        if (!p)
            return r;
        char buffer[4096];
        std::size_t n;
        // Reads to the end of the output before pclose, since a tool with more output than the
        // pipe holds would otherwise block or be cut off.
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            r.out.append(buffer, n);
        // pclose returns a wait status, not the exit code. The timeout command passes on the
        // tool's own status, or gives 124 when the limit is reached, which is none of the 0, 1 and
        // 2 expected here.
        const int raw = ::pclose(p);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Read only after pclose, when the tool has ended and the file is complete.
        r.err = Read(errFile);
        return r;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Quotes a path for the shell. The path must not contain a single quote itself.
    static std::string Q(const std::string& path) { return "'" + path + "'"; }

    fs::path dir;
};

// Compares the whole listing, so a change in wording, order or number format shows up here. The
// literals join into one string with one line for each control and the canvas last. The name "
// Lead <&>" checks that a leading space survives and that XML entities are printed as plain
// characters.
TEST_F(PatchToolTest, ShowListsEveryControlAndTheCanvas)
{
    const ToolRun r = Tool("show " + Q(Fixture("golden/small-canvas.xml")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Slider \"Slider0\" at (48, 752), size 0, vertical, green, No Group, touch, range 0..127, "
              "no MIDI output, Control Change, channel 1, controller 7, OSC off /control/0/ to 192.168.1.100:5555\n"
              "Slider \" Lead <&>\" at (33.3, 752), size 3, vertical, red, group 2 master, touch, range 0..16384, "
              "MIDI output 1, Pitch Bend, channel 16, OSC on /lead/ to 127.0.0.1:9000\n"
              "Pad \"Pad0\" at (160, 752), size 1, horizontal, violet, No Group, blow (off), range 0..127, "
              "no MIDI output, Note On, channel 10, note 36, OSC off /noteon/9/ to 192.168.1.100:5555\n"
              "Pad \"Pad1\" at (272, 752), size 0, horizontal, yellow, No Group, snap, range 0..127, "
              "no MIDI output, Note On, channel 10, note 38, OSC off /noteon/9/ to 192.168.1.100:5555\n"
              "Keyboard \"Keyboard0\" at (48, 480), size 0, horizontal, green, No Group, touch, range 0..127, "
              "MIDI output 0, Note On, channel Any, octave 6, OSC off /noteon/Any/ to 192.168.1.100:5555\n"
              "canvas at (-640, 200.5)\n");
}

TEST_F(PatchToolTest, ShowMarksWhatTheProgramWouldNotLoad)
{
    std::string doc = Read(Fixture("golden/sensor-units.xml"));
    // The 12 is the length of "<id>500</id>", and the 17 below that of the name element. If the
    // fixture lacks the text, find gives npos and replace throws, which fails the test instead of
    // leaving the file unedited.
    doc.replace(doc.find("<id>500</id>"), 12, "<id>950</id>");
    doc.replace(doc.find("<name>Pad2</name>"), 17, "<name>Line\nbreak \"q\"</name>");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(Path("edited")) << doc;
    const ToolRun r = Tool("show " + Q(Path("edited")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Unknown control 950 (not loaded) \"Swicth0\""), std::string::npos) << r.out;
    // The line break comes out as \x0a and the quotes with a backslash, so a control stays on one
    // line whatever its name holds.
    EXPECT_NE(r.out.find("Pad \"Line\\x0abreak \\\"q\\\"\""), std::string::npos) << r.out;
}

// The parameter is the name of a file in the golden fixtures.
class ResaveGolden : public PatchToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ResaveGolden, GivesBackTheFileTheProgramWrote)
{
    const std::string in = Fixture(std::string("golden/") + GetParam());
    const ToolRun r = Tool("resave " + Q(in) + " " + Q(Path("out")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Read(Path("out")), Read(in));
}

INSTANTIATE_TEST_SUITE_P(Golden, ResaveGolden, ::testing::Values("small-canvas.xml", "sensor-units.xml", "empty.xml"));

TEST_F(PatchToolTest, ResaveWritesWhatTheProgramMakesOfAnOlderOrEditedFile)
{
    // Sensor records without their unit parts come out with them.
    ToolRun r = Tool("resave " + Q(Fixture("legacy/sensor-records-without-units.xml")) + " " + Q(Path("out")));
    ASSERT_EQ(r.status, 0) << r.err;
    // Kept in memory as the reference for the second resave below.
    const std::string out = Read(Path("out"));
    EXPECT_NE(out.find("<*((ControlUnitSnap*)unit)>"), std::string::npos);
    EXPECT_NE(out.find("<*((ControlUnitProximity*)unit)>"), std::string::npos);
    // And the result is a patch that resaves to itself.
    r = Tool("resave " + Q(Path("out")) + " " + Q(Path("again")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(Path("again")), out);

    // A hand-edited colour the program does not have comes out as green.
    std::string doc = Read(Fixture("golden/small-canvas.xml"));
    doc.replace(doc.find("<color>2</color>"), 16, "<color>77</color>");
    std::ofstream(Path("edited")) << doc;
    // Input and output are the same file here, so the tool has to finish reading before it
    // replaces it.
    r = Tool("resave " + Q(Path("edited")) + " " + Q(Path("edited")));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = Read(Fixture("golden/small-canvas.xml"));
    // Both edits hit the first <color>2</color>, so the expected text differs from the golden file
    // in that one element and all else must come back unchanged.
    expected.replace(expected.find("<color>2</color>"), 16, "<color>6</color>");
    EXPECT_EQ(Read(Path("edited")), expected);
}

struct ErrorCase {
    const char* what;
    // May hold DIR/ and GOLDEN as placeholders, because the test's directory is not known yet when
    // the cases are built.
    std::string args;
    int status;
    std::string message; // part of what goes to standard error
};

class ToolErrors : public PatchToolTest, public ::testing::WithParamInterface<ErrorCase> {};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// bytes, so it must stay in the namespace of ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.what;
}

TEST_P(ToolErrors, SayWhatIsWrongWithTheirStatus)
{
    // All cases get the same files, whether they use them or not: a text that is no patch, a patch
    // with its first <min> element cut out, and a directory.
    const ErrorCase& c = GetParam();
    std::ofstream(Path("notes.txt")) << "Some notes, no patch\n";
    std::string broken = Read(Fixture("golden/small-canvas.xml"));
    broken.erase(broken.find("<min>0</min>"), 12);
    std::ofstream(Path("broken")) << broken;
    fs::create_directories(Path("folder"));

    std::string args = c.args;
    // Turns "show DIR/missing" into the same command with the test's directory in front of
    // "missing". The search restarts at the front each time, so the inserted path must not contain
    // the placeholder. Paths go in unquoted and so must hold no blanks.
    for (std::string::size_type at; (at = args.find("DIR/")) != std::string::npos;)
        args.replace(at, 4, dir.string() + "/");
    for (std::string::size_type at; (at = args.find("GOLDEN")) != std::string::npos;)
        args.replace(at, 6, Fixture("golden/small-canvas.xml"));
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
    if (c.status == 1) {
        // One line, beginning with the tool's name.
        EXPECT_EQ(r.err.rfind("zunoctrl-patch: ", 0), 0u) << r.err;
        // The first line break has to be the last character, which means exactly one line. Usage
        // errors, with status 2, are not held to this.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_EQ(r.out, "");
}

// Status 1 is for files that cannot be read, understood or written, status 2 for a command line
// that is wrong in itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolErrors,
    ::testing::Values(
        ErrorCase{"missing file", "show DIR/missing", 1, "/missing: no such file"},
        ErrorCase{"directory", "show DIR/folder", 1, "folder: is a directory"},
        ErrorCase{"no patch", "show DIR/notes.txt", 1, "notes.txt: line 1: text before the root element"},
        ErrorCase{"missing element", "show DIR/broken", 1,
                  "missing element <min> in cereal/value0/SerializableItemData/value0/*((ControlUnitWire*)unit)/value0 "
                  "(line 15)"},
        ErrorCase{"resave of no patch", "resave DIR/notes.txt DIR/out", 1, "text before the root element"},
        ErrorCase{"resave onto a directory", "resave GOLDEN DIR/folder", 1, "folder: is a directory"},
        ErrorCase{"resave into a missing directory", "resave GOLDEN DIR/none/out", 1, "cannot create a file in"},
        ErrorCase{"no command", "", 2, "a command is needed"},
        ErrorCase{"unknown command", "list GOLDEN", 2, "unknown command 'list'"},
        ErrorCase{"unknown option", "show --verbose GOLDEN", 2, "unknown option '--verbose'"},
        ErrorCase{"show without a file", "show", 2, "show takes one file"},
        ErrorCase{"resave with one file", "resave GOLDEN", 2, "resave takes two files"}));

TEST_F(PatchToolTest, HelpAndVersion)
{
    ToolRun r = Tool("--help");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("Usage: zunoctrl-patch show FILE\n", 0), 0u) << r.out;
    r = Tool("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("zunoctrl-patch ", 0), 0u) << r.out;
}

// The input is refused as no patch, and the output file that was already there must keep its
// contents.
TEST_F(PatchToolTest, AFailedResaveLeavesTheOldOutput)
{
    std::ofstream(Path("out")) << "kept";
    std::ofstream(Path("notes.txt")) << "no patch";
    const ToolRun r = Tool("resave " + Q(Path("notes.txt")) + " " + Q(Path("out")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read(Path("out")), "kept");
}

} // namespace
