#include "testsupport/JackPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ZunoCtrl::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LockPath = "/tmp/zunoctrl-jack-peer-test.lock";
constexpr const char* ServerPrefix = "zunotest-";

// A JACK server that was killed leaves its name in the machine-wide server
// registry, which holds only eight; this frees the entries of dead servers whose
// name starts with `prefix` (only these tests name their servers so). The layout is
// JACK's: a 24-byte header, then eight slots of a pid and a 260-byte name
// "jack-<uid>:<server>:". Anything unexpected is left alone.
void ForgetDeadServers(const std::string& prefix)
{
    constexpr size_t header = 24, slot = 264, slots = 8;
    int fd = ::open("/dev/shm/jack-shm-registry", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    char head[header];
    if (::pread(fd, head, header, 0) == static_cast<ssize_t>(header) && std::string(head, 4) == "KCAJ") {
        uint32_t hdrLen = 0;
        std::memcpy(&hdrLen, head + 16, sizeof hdrLen);
        if (hdrLen == header + slot * slots) {
            const std::string wanted = "jack-" + std::to_string(::getuid()) + ":" + prefix;
            for (size_t i = 0; i < slots; ++i) {
                char entry[slot];
                const off_t at = static_cast<off_t>(header + slot * i);
                if (::pread(fd, entry, slot, at) != static_cast<ssize_t>(slot))
                    break;
                pid_t pid;
                std::memcpy(&pid, entry, sizeof pid);
                const std::string entryName(entry + 4, ::strnlen(entry + 4, slot - 4));
                if (pid > 0 && entryName.compare(0, wanted.size(), wanted) == 0 && ::kill(pid, 0) != 0 &&
                    errno == ESRCH) {
                    const char zeros[slot] = {};
                    (void)!::pwrite(fd, zeros, slot, at);
                }
            }
        }
    }
    ::close(fd);
}

} // namespace

JackServer::JackServer()
{
    lockFd = ::open(LockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Long enough for the whole queue of one suite's JACK tests on a busy machine
    // (about 50 s under the sanitizers here): a test that gives up waiting runs
    // beside another server, and servers started together come up slowly.
    const auto lockDeadline = Clock::now() + std::chrono::seconds(120);
    while (lockFd >= 0 && !(locked = ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) && Clock::now() < lockDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ForgetDeadServers(ServerPrefix);
    name = ServerPrefix + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
}

JackServer::~JackServer()
{
    Stop();
    // The semaphores of the server's clients stay behind; they carry its name.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const auto file = entry.path().filename().string();
        if (file.find("_" + name + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), ec);
    }
    if (lockFd >= 0)
        ::close(lockFd); // releases the lock
}

bool JackServer::Start()
{
    Stop();
    // A long period: under the sanitizers and on a busy machine a late client must
    // not miss a cycle.
    // The server's messages go to a file, so that a failed start can say why.
    const std::string logPath = "/tmp/" + name + ".log";
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "1024"},
        ChildProcess::Output::LogFile, logPath);
    ChildProcess waiter({"jack_wait", "-s", name, "-w", "-t", "10"}, ChildProcess::Output::Discard);
    const int waited = waiter.Wait(std::chrono::seconds(12));
    up = server->Started() && waited == 0;
    startLog.clear();
    if (!up) {
        std::ifstream log(logPath);
        std::stringstream text;
        text << log.rdbuf();
        startLog = "jack_wait gave " + std::to_string(waited) + (locked ? "" : ", without the peer lock") +
                   "; jackd printed: " + text.str();
        Stop();
    }
    std::remove(logPath.c_str());
    return up;
}

void JackServer::Stop()
{
    up = false;
    if (!server)
        return;
    const bool clean = server->Stop(std::chrono::seconds(10));
    server.reset();
    if (!clean)
        ForgetDeadServers(name + ":");
}

MidiDump::MidiDump()
    : process(std::make_unique<ChildProcess>(std::vector<std::string>{"jack_midi_dump"},
                                             ChildProcess::Output::Capture))
{
}

std::vector<std::vector<int>> MidiDump::Received(size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<std::vector<int>> events = ParseMidiDump(text);
    while (process && events.size() < count && Clock::now() < deadline) {
        process->ReadInto(text, std::chrono::milliseconds(50));
        events = ParseMidiDump(text);
    }
    return events;
}

void MidiDump::Stop()
{
    if (process)
        process->Stop();
    process.reset();
}

std::vector<std::vector<int>> ParseMidiDump(const std::string& text)
{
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
            if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
                !std::isxdigit(static_cast<unsigned char>(word[1])))
                break;
            bytes.push_back(std::stoi(word, nullptr, 16));
        }
        if (!bytes.empty())
            events.push_back(bytes);
    }
    return events;
}

std::vector<std::string> JackPorts(const std::string& part)
{
    int status = -1;
    const std::string text = RunToEnd({"jack_lsp", part}, {}, std::chrono::seconds(5), &status);
    std::vector<std::string> ports;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            ports.push_back(line);
    return status == 0 ? ports : std::vector<std::string>{};
}

bool JackConnect(const std::string& source, const std::string& destination)
{
    int status = -1;
    RunToEnd({"jack_connect", source, destination}, {}, std::chrono::seconds(5), &status);
    return status == 0;
}

} // namespace ZunoCtrl::testsupport
