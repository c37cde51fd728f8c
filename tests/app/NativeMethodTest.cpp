// The activity's native method, called from Java as the activity calls it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs the activity class in a Java process of its own and returns everything it printed. The
// status is the exit code, or -1 when the pipe cannot be opened or the process did not exit
// normally, for instance when a signal ended it.
std::string RunJava(int& status) {
    const std::string command = std::string(ZUNO_JAVA) + " -cp " + ZUNO_JAVA_CLASSES +
                                " org.zunoctrl.app.ZunoCtrlActivity " + ZUNO_NATIVE_LIBRARY + " " +
                                ZUNO_PROBE_LIBRARY + " 2>&1";
    std::string out;
    status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(NativeMethod, ReturnsOneAndInitialisesTheSensorApi) {
    int status = 0;
    const std::string out = RunJava(status);
    EXPECT_EQ(status, 0) << out;
    // Standard error is merged into the text, so even one extra warning line from Java breaks this
    // exact match.
    EXPECT_EQ(out, "before=false result=1 after=true\n");
}

} // namespace
