// Sends through the system MIDI backend to a real JACK MIDI client: a private JACK
// server with the dummy driver and jack_midi_dump, both started and stopped here.
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Zuno;

namespace {

using Clock = std::chrono::steady_clock;

// A child process that is stopped (and reaped) when this object goes, and that
// dies with the test process should the test itself crash.
class Child {
public:
    Child(std::vector<std::string> argv, bool captureStdout) {
        int fds[2] = {-1, -1};
        if (captureStdout && pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(captureStdout ? fds[1] : devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            // Nothing else of the test process (such as its JACK client sockets) is
            // handed on.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (captureStdout) {
            close(fds[1]);
            out = fds[0];
            fcntl(out, F_SETFL, O_NONBLOCK);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid > 0; }

    // Waits for the child to end by itself; its exit status, or -1 on timeout.
    int Wait(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (pid > 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Asks the child to end; kills it when it has not ended within the grace time.
    // Returns false when it had to be killed.
    bool Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000)) {
        bool clean = true;
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (Wait(grace) == -1 && pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                clean = false;
            }
        }
        if (out >= 0) {
            close(out);
            out = -1;
        }
        return clean;
    }

    // Reads what the child has written so far, waiting up to `timeout` for more.
    void ReadInto(std::string& text, std::chrono::milliseconds timeout) {
        if (out < 0)
            return;
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return;
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
    }

private:
    pid_t pid = -1;
    int out = -1;
};

// The MIDI bytes of each event line of jack_midi_dump ("   0: 90 3c 7f note on ...").
std::vector<std::vector<int>> ParseDump(const std::string& text) {
    std::vector<std::vector<int>> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::vector<int> bytes;
        std::string word;
        while (words >> word) {
            if (word.size() != 2 || !isxdigit(static_cast<unsigned char>(word[0])) ||
                !isxdigit(static_cast<unsigned char>(word[1])))
                break;
            bytes.push_back(std::stoi(word, nullptr, 16));
        }
        if (!bytes.empty())
            events.push_back(bytes);
    }
    return events;
}

int FindOutput(const std::string& name) {
    for (int i = 0; i < MidiOutConnection::GetNumAvailableOutputs(); ++i)
        if (MidiOutConnection::GetOutputName(i) == name)
            return i;
    return -1;
}

// A JACK server that was killed leaves its name in the machine-wide server
// registry, which holds only eight; this frees the entries of dead servers whose
// name starts with `prefix` (only this test names its servers so). The layout is
// JACK's: a 24-byte header, then eight slots of a pid and a 260-byte name
// "jack-<uid>:<server>:". Anything unexpected is left alone.
void ForgetDeadServers(const std::string& prefix) {
    constexpr size_t header = 24, slot = 264, slots = 8;
    int fd = open("/dev/shm/jack-shm-registry", O_RDWR);
    if (fd < 0)
        return;
    char head[header];
    if (pread(fd, head, header, 0) == static_cast<ssize_t>(header) && std::string(head, 4) == "KCAJ") {
        uint32_t hdrLen = 0;
        std::memcpy(&hdrLen, head + 16, sizeof hdrLen);
        if (hdrLen == header + slot * slots) {
            const std::string wanted = "jack-" + std::to_string(getuid()) + ":" + prefix;
            for (size_t i = 0; i < slots; ++i) {
                char entry[slot];
                const off_t at = static_cast<off_t>(header + slot * i);
                if (pread(fd, entry, slot, at) != static_cast<ssize_t>(slot))
                    break;
                pid_t pid;
                std::memcpy(&pid, entry, sizeof pid);
                const std::string name(entry + 4, strnlen(entry + 4, slot - 4));
                if (pid > 0 && name.compare(0, wanted.size(), wanted) == 0 && kill(pid, 0) != 0 && errno == ESRCH) {
                    const char zeros[slot] = {};
                    (void)!pwrite(fd, zeros, slot, at);
                }
            }
        }
    }
    close(fd);
}

// One server for the whole suite: the system backend lives as long as the process
// and stays with the server it first met.
class JackPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One JACK peer test at a time on this machine (the plain and the sanitizer
        // builds may run theirs together): servers are few, and slow to start in bulk.
        lockFd = open("/tmp/zunoctrl-jack-peer-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const auto lockDeadline = Clock::now() + std::chrono::seconds(45);
        while (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0 && Clock::now() < lockDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ForgetDeadServers(ServerPrefix);
        serverName = ServerPrefix + std::to_string(getpid());
        // Read by libjack when our clients connect; nothing has connected yet.
        setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
        SetMidiBackend(nullptr);
        serverUp = StartServer();
    }

    static void StopServer() {
        if (!server)
            return;
        const bool clean = server->Stop(std::chrono::seconds(10));
        delete server;
        server = nullptr;
        if (!clean)
            ForgetDeadServers(serverName + ":");
    }

    static void TearDownTestSuite() {
        StopServer();
        // The semaphores of the server's clients stay behind; they carry its name.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
            const auto name = entry.path().filename().string();
            if (name.find("_" + serverName + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ec);
        }
        if (lockFd >= 0)
            close(lockFd); // releases the lock
        lockFd = -1;
    }

    static bool StartServer() {
        StopServer();
        // A long period: under the sanitizers and on a busy machine a late client must
        // not miss a cycle.
        server = new Child({"jackd", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "1024"}, false);
        Child waiter({"jack_wait", "-s", serverName, "-w", "-t", "10"}, false);
        return server->Started() && waiter.Wait(std::chrono::seconds(12)) == 0;
    }

    void StartDump() {
        dump = std::make_unique<Child>(std::vector<std::string>{"jack_midi_dump"}, true);
        dumpText.clear();
        ASSERT_TRUE(dump->Started());
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while ((dumpIndex = FindOutput("midi-monitor:input")) < 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(dumpIndex, 0) << "jack_midi_dump's input never appeared among the outputs";
    }

    void SetUp() override {
        ASSERT_TRUE(serverUp) << "the JACK server did not come up";
        StartDump();
    }

    // Stops jack_midi_dump and waits until the server has let go of it: a server
    // stopped while it still holds a client that just died can take long to end.
    void StopDump() {
        if (!dump)
            return;
        dump->Stop();
        dump.reset();
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (serverUp && FindOutput("midi-monitor:input") >= 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void TearDown() override {
        if (connection)
            MidiOutConnection::Destroy(connection);
        connection = nullptr;
        StopDump();
    }

    // Collects jack_midi_dump's events until `count` have arrived or time is up.
    std::vector<std::vector<int>> Received(size_t count) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::vector<std::vector<int>> events;
        while (Clock::now() < deadline) {
            dump->ReadInto(dumpText, std::chrono::milliseconds(50));
            events = ParseDump(dumpText);
            if (events.size() >= count)
                break;
        }
        return events;
    }

    static constexpr const char* ServerPrefix = "zunotest-";
    static inline int lockFd = -1;
    static inline std::string serverName;
    static inline Child* server = nullptr;
    static inline bool serverUp = false;
    std::unique_ptr<Child> dump;
    std::string dumpText;
    int dumpIndex = -1;
    MidiOutConnection* connection = nullptr;
};

TEST_F(JackPeerTest, PeerReceivesNoteOnControlChangesOnEveryChannelAndCentredPitchBend) {
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetName(), "midi-monitor:input");

    std::vector<std::vector<int>> expected;
    ASSERT_TRUE(connection->SendNoteOn(60, 127, 0));
    expected.push_back({0x90, 0x3C, 0x7F});
    for (uint16_t ch = 0; ch < 16; ++ch) {
        ASSERT_TRUE(connection->SendControlChange(7, 100, ch));
        expected.push_back({0xB0 | ch, 7, 100});
    }
    ASSERT_TRUE(connection->SendPitchBend(8192, 0));
    expected.push_back({0xE0, 0x00, 0x40});

    EXPECT_EQ(Received(expected.size()), expected);
}

TEST_F(JackPeerTest, PeerThatQuitsIsReportedAsLost) {
    struct Listener : MidiConnectionListener {
        int lost = 0;
        void OnConnectionLost(MidiOutConnection*) override { ++lost; }
    } listener;
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    connection->AttachConnectionListener(&listener);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(listener.lost, 0);

    StopDump();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (listener.lost == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MidiDeviceWatcher::PollNow();
    }
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(FindOutput("midi-monitor:input"), -1);
    connection->DetachConnectionListener();
}

TEST_F(JackPeerTest, ProgramListsThePeerAmongItsOutputs) {
    // The program inherits JACK_DEFAULT_SERVER and so sees this suite's server.
    Child program({ZUNOCTRL_EXECUTABLE, "--list-midi-outputs"}, true);
    ASSERT_TRUE(program.Started());
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && text.find("midi-monitor:input\n") == std::string::npos)
        program.ReadInto(text, std::chrono::milliseconds(50));
    EXPECT_EQ(program.Wait(std::chrono::seconds(5)), 0);
    EXPECT_NE(text.find(std::to_string(dumpIndex) + ": midi-monitor:input\n"), std::string::npos) << text;
}

TEST_F(JackPeerTest, OutputsOfARestartedServerAreFoundAgain) {
    ASSERT_FALSE(HasFatalFailure());
    StopDump();
    serverUp = false;
    StopServer();
    EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 0);

    serverUp = StartServer();
    ASSERT_TRUE(serverUp);
    StartDump();
    ASSERT_FALSE(HasFatalFailure());
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->SendNoteOn(64, 1, 2));
    EXPECT_EQ(Received(1), (std::vector<std::vector<int>>{{0x92, 64, 1}}));
}

} // namespace
