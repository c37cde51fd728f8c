/*
 * Starts a helper program with fork and exec, watches it, reads its output through a pipe and
 * makes sure it is reaped. Two members carry the state: pid is above 0 only while a child has yet
 * to be reaped, and out is the pipe's read end, or -1 when nothing is captured. Running, Wait and
 * Stop all clear pid when they reap. RunToEnd combines these parts for programs that end by
 * themselves.
 */
#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace ZunoCtrl::testsupport {

using Clock = std::chrono::steady_clock;

namespace {

// The test's environment with the additions, each replacing a variable of its name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // The length includes the equals sign, so only whole names match: for HOME=/root it is 5,
        // which HOME=/tmp matches and HOMEDIR=/x does not.
        const size_t length = equals ? static_cast<size_t>(equals - *entry) + 1 : std::strlen(*entry);
        bool replaced = false;
        for (const std::string& addition : additions)
            replaced = replaced || addition.compare(0, length, *entry, length) == 0;
        if (!replaced)
            result.emplace_back(*entry);
    }
    result.insert(result.end(), additions.begin(), additions.end());
    return result;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Output output, const std::string& logPath,
                           const std::vector<std::string>& environment)
{
    const bool capture = output == Output::Capture || output == Output::CaptureWithErrors;
    int fds[2] = {-1, -1};
    // Every early return leaves pid at -1, so Started() reports the failure.
    if (argv.empty() || (capture && ::pipe2(fds, O_CLOEXEC) != 0))
        return;
    int log = -1;
    if (output == Output::LogFile) {
        log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0)
            return;
    }
    // Everything the child needs is prepared before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the exec.
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, no signal would come; a changed parent pid
        // reveals that case.
        if (::getppid() != parent)
            ::_exit(127);
        // The copies made by dup2 lack the close-on-exec flag, so descriptors 0 to 2 survive the
        // exec.
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(capture ? fds[1] : log >= 0 ? log : devnull, STDOUT_FILENO);
        ::dup2(output == Output::CaptureWithErrors ? fds[1] : log >= 0 ? log : devnull, STDERR_FILENO);
        // Nothing else of the test process (its sockets, JACK clients) is handed on.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (log >= 0)
        ::close(log);
    // While the parent held the write end open, the pipe would never reach end of file. The read
    // end is non-blocking so that ReadInto can empty it without getting stuck.
    if (capture) {
        ::close(fds[1]);
        out = fds[0];
        ::fcntl(out, F_SETFL, O_NONBLOCK);
        if (pid < 0) {
            ::close(out);
            out = -1;
        }
    }
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    // This call reaps the child, after which the kernel may reuse its pid, so pid is cleared. The
    // status is dropped here: a later Wait returns -1.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (pid > 0) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        // Tested after waitpid, so even a zero timeout looks at the child once.
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool ChildProcess::Stop(std::chrono::milliseconds grace)
{
    bool clean = true;
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        // Exit statuses are never negative, so -1 with pid still set means the grace time ran out.
        if (Wait(grace) == -1 && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            clean = false;
        }
    }
    if (out >= 0) {
        ::close(out);
        out = -1;
    }
    return clean;
}

void ChildProcess::ReadInto(std::string& text, std::chrono::milliseconds timeout)
{
    if (out < 0)
        return;
    pollfd p{out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return;
    char buf[4096];
    ssize_t n;
    // Ends on 0, when all writers have closed, or on -1, when the pipe is empty for now.
    while ((n = ::read(out, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
}

bool ChildProcess::ReadUntil(std::string& text, const std::string& needle, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Short waits keep the overrun past the deadline to about 50 ms.
    while (text.find(needle) == std::string::npos && Clock::now() < deadline)
        ReadInto(text, std::chrono::milliseconds(50));
    return text.find(needle) != std::string::npos;
}

std::string RunToEnd(std::vector<std::string> argv, const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout, int* status)
{
    ChildProcess child(std::move(argv), ChildProcess::Output::Capture, "", environment);
    std::string text;
    const auto deadline = Clock::now() + timeout;
    int result = -1;
    // Reading between the checks keeps a talkative child from blocking on a full pipe.
    while (child.Started() && Clock::now() < deadline) {
        child.ReadInto(text, std::chrono::milliseconds(20));
        if ((result = child.Wait(std::chrono::milliseconds(0))) != -1)
            break;
    }
    // Fetches what was written between the last read and the child's end.
    child.ReadInto(text, std::chrono::milliseconds(0));
    if (status)
        *status = result;
    return text;
}

} // namespace ZunoCtrl::testsupport
