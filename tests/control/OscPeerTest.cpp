// A real OSC receiver (oscdump) gets the bundle a sender sends to loopback.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "control/MultiSender.h"
#include "tests/control/ControlTestSupport.h"

extern char** environ;

namespace ZunoCtrl::testing {
namespace {

// A UDP port nobody uses right now (oscdump listens on every interface).
int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    if (fd >= 0)
        ::close(fd);
    return port;
}

// oscdump on a port, its output read through a pipe; stopped when it goes out of scope.
class OscDump {
public:
    explicit OscDump(int port)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const std::string portText = std::to_string(port);
        char* argv[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), const_cast<char*>(portText.c_str()), nullptr};
        if (posix_spawnp(&pid, "oscdump", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~OscDump()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;

    bool Started() const { return pid > 0 && out >= 0; }

    // Whether it is still running (it exits when it cannot take the port).
    bool Running()
    {
        if (pid <= 0)
            return false;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        return true;
    }

    // Reads what it printed within timeoutMs and appends it to `text`.
    void ReadFor(int timeoutMs, std::string& text)
    {
        pollfd p{out, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    }

private:
    pid_t pid = -1;
    int out = -1;
};

TEST(OscPeerTest, OscDumpReceivesTheNoteOnBundle)
{
    const std::string expected = "/noteon/0/ ii 60 127";
    std::string printed;
    bool received = false;
    // A port can be taken between the look and oscdump's bind: try a few.
    for (int attempt = 0; attempt < 3 && !received; ++attempt) {
        const int port = FreeUdpPort();
        ASSERT_GT(port, 0);
        OscDump dump(port);
        ASSERT_TRUE(dump.Started());

        MultiSender sender;
        sender.SetMidiControl(60);
        sender.SetOscIp("127.0.0.1");
        sender.SetOscPort(port);
        sender.SetOscEnabled(true);

        // oscdump gives no sign when it listens: send until it prints, for a few seconds.
        printed.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && dump.Running()) {
            sender.SendValue(127);
            dump.ReadFor(100, printed);
            if (printed.find('\n') != std::string::npos)
                break;
        }
        dump.ReadFor(100, printed);
        received = printed.find(expected) != std::string::npos;
        // Another try only when oscdump could not take the port.
        if (!received && dump.Running())
            break;
    }
    ASSERT_TRUE(received) << "oscdump printed: " << printed;
    // Each line is the bundle's time tag and then the message, nothing else.
    const std::string firstLine = printed.substr(0, printed.find('\n'));
    ASSERT_GE(firstLine.size(), expected.size());
    EXPECT_EQ(firstLine.substr(firstLine.size() - expected.size()), expected) << firstLine;
}

} // namespace
} // namespace ZunoCtrl::testing
