// The real program in a window under a private X server, played with the mouse
// through XTest (xdotool): a drag on a slider in play mode reaches a private JACK
// server's jack_midi_dump as control changes and oscdump as OSC on 127.0.0.1.
// The slider's MIDI output and OSC destination come from a patch given with
// --patch. Every peer is started and stopped here.
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/MidiBackend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZunoCtrl;

namespace {

using Clock = std::chrono::steady_clock;

// A child process, stopped and reaped with this object; it dies with the test
// process should the test crash. Its standard output can be captured.
class Child {
public:
    Child(std::vector<std::string> argv, bool capture, std::vector<std::string> env = {}) {
        int fds[2] = {-1, -1};
        if (capture && pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(capture ? fds[1] : devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            for (std::string& e : env)
                putenv(e.data());
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (capture) {
            close(fds[1]);
            out = fds[0];
            fcntl(out, F_SETFL, O_NONBLOCK);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid > 0; }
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
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5)) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (Wait(grace) == -1 && pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (out >= 0)
            close(out);
        out = -1;
    }
    // Appends what the child wrote, waiting up to timeout for something.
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
    // Reads until the text holds `needle` or the time is up.
    bool ReadUntil(std::string& text, const std::string& needle, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (text.find(needle) == std::string::npos && Clock::now() < deadline)
            ReadInto(text, std::chrono::milliseconds(50));
        return text.find(needle) != std::string::npos;
    }

private:
    pid_t pid = -1;
    int out = -1;
};

// Runs a command to its end; its standard output.
std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Child child(argv, true, env);
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        child.ReadInto(text, std::chrono::milliseconds(50));
        if (child.Wait(std::chrono::milliseconds(0)) != -1)
            break;
    }
    child.ReadInto(text, std::chrono::milliseconds(50));
    return text;
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A UDP port on 127.0.0.1 that nothing holds now.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Status bytes of the events jack_midi_dump printed ("    0: b0 07 40 ...").
std::vector<std::vector<int>> MidiEvents(const std::string& text) {
    std::vector<std::vector<int>> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::vector<int> bytes;
        std::string word;
        while (words >> word && word.size() == 2 && isxdigit(static_cast<unsigned char>(word[0])) &&
               isxdigit(static_cast<unsigned char>(word[1])))
            bytes.push_back(std::stoi(word, nullptr, 16));
        if (!bytes.empty())
            events.push_back(bytes);
    }
    return events;
}

// A JACK server that did not end cleanly leaves its name in the machine-wide
// server registry, which holds only eight: this frees the slots of dead servers
// whose name starts with prefix (only this test names its servers so). The
// layout is JACK's: a 24-byte header, then eight slots of a pid and a 260-byte
// name "jack-<uid>:<server>:". Anything unexpected is left alone.
void ForgetDeadServers(const std::string& prefix) {
    constexpr size_t header = 24, slot = 264, slots = 8;
    const int fd = open("/dev/shm/jack-shm-registry", O_RDWR);
    if (fd < 0)
        return;
    char head[header];
    if (pread(fd, head, header, 0) == static_cast<ssize_t>(header) && std::string(head, 4) == "KCAJ") {
        uint32_t length = 0;
        std::memcpy(&length, head + 16, sizeof length);
        if (length == header + slot * slots) {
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

const char* const kServerPrefix = "zunoctrl-e2e-";

// The slider's top-left corner on the canvas; with a 1056 x 660 design at one
// point per pixel the canvas's origin is at scene (-528, -330).
const zeng::Vec2 kSliderOnCanvas(1008, 800);
const zeng::Vec2 kCanvasOriginInScene(-528, -330);

class EndToEndPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "jackd", "jack_wait", "jack_midi_dump", "oscdump"})
            if (!Have(tool))
                GTEST_SKIP() << tool << " is not installed";
        // One JACK peer test at a time on the machine.
        lockFd = open("/tmp/zunoctrl-jack-peer-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const auto lockDeadline = Clock::now() + std::chrono::seconds(60);
        while (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0 && Clock::now() < lockDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));

        ForgetDeadServers(kServerPrefix);
        const std::string id = std::to_string(getpid());
        jackName = kServerPrefix + id;
        dataDir = std::filesystem::temp_directory_path() / ("zunoctrl-e2e-" + id);
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        env = {"JACK_DEFAULT_SERVER=" + jackName, "ZUNOCTRL_DATA_DIR=" + dataDir.string(),
               "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"};

        jackd = std::make_unique<Child>(
            std::vector<std::string>{"jackd", "-n", jackName, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"},
            false);
        ASSERT_TRUE(Child({"jack_wait", "-s", jackName, "-w", "-t", "10"}, false).Wait(std::chrono::seconds(12)) == 0)
            << "the JACK server did not come up";
        dump = std::make_unique<Child>(std::vector<std::string>{"jack_midi_dump"}, true, env);

        oscPort = FreeUdpPort();
        ASSERT_GT(oscPort, 0);
        osc = std::make_unique<Child>(std::vector<std::string>{"stdbuf", "-oL", "oscdump", std::to_string(oscPort)}, true);

        // A display of its own; Xvfb writes the number it took.
        xvfb = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1056x660x24", "-nolisten", "tcp"}, true);
        std::string number;
        ASSERT_TRUE(xvfb->ReadUntil(number, "\n", std::chrono::seconds(10))) << "Xvfb did not start";
        display = ":" + number.substr(0, number.find('\n'));
        env.push_back("DISPLAY=" + display);
    }

    void TearDown() override {
        program.reset();
        osc.reset();
        dump.reset();
        // Once its clients are gone the server ends cleanly and gives up its slot.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (jackd)
            jackd->Stop(std::chrono::seconds(10));
        jackd.reset();
        ForgetDeadServers(kServerPrefix);
        xvfb.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec))
            if (entry.path().filename().string().find("_" + jackName + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ec);
        if (lockFd >= 0)
            close(lockFd);
    }

    // The program's index of jack_midi_dump's input, as the program lists it.
    int DumpOutputIndex() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            const std::string list = Capture({ZUNOCTRL_EXECUTABLE, "--list-midi-outputs"}, env);
            std::istringstream lines(list);
            std::string line;
            while (std::getline(lines, line))
                if (line.find(": midi-monitor:input") != std::string::npos)
                    return std::stoi(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    // Writes the patch "e2e": one slider sending control changes to that output
    // and OSC to 127.0.0.1 on oscPort.
    void WritePatch(int outputIndex) {
        std::vector<std::string> names(static_cast<size_t>(outputIndex) + 1, "output");
        auto recording = std::make_shared<Zuno::RecordingMidiBackend>(names);
        Zuno::SetMidiBackend(recording);
        setenv("ZUNOCTRL_DATA_DIR", dataDir.c_str(), 1);
        {
            zeng::TestHarness harness(1056, 660, 132);
            zeng::Scene* scene = MainScene::createScene();
            harness.runScene(scene);
            auto* main = dynamic_cast<MainScene*>(scene->getChildren().front());
            ItemSlider* slider = ItemBase::CreateItem<ItemSlider>();
            slider->setPosition(kSliderOnCanvas);
            main->GetWorkingPanel()->AddControl(slider);
            MultiSender* sender = slider->GetControlUnit()->GetSender();
            ASSERT_TRUE(sender->SetMidiOutIndex(outputIndex));
            slider->GetControlUnit()->SetMidiMessageType(MidiMessageType::ControlChange);
            sender->SetOscIp("127.0.0.1"); // never the built-in destination
            sender->SetOscPort(oscPort);
            sender->SetOscEnabled(true);
            main->GetWorkingPanel()->OnSavePatch("e2e", false);
            ASSERT_TRUE(std::filesystem::exists(dataDir / "patches" / "e2e"));
        }
        MainScene::gridUnity.clear();
        Zuno::SetMidiBackend(nullptr);
        unsetenv("ZUNOCTRL_DATA_DIR");
    }

    int Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Child(argv, false, env).Wait(std::chrono::seconds(10));
    }

    int lockFd = -1;
    std::string jackName, display;
    std::filesystem::path dataDir;
    std::vector<std::string> env;
    int oscPort = -1;
    std::unique_ptr<Child> jackd, dump, osc, xvfb, program;
};

TEST_F(EndToEndPeerTest, DragOnASliderReachesJackAndOsc) {
    const int output = DumpOutputIndex();
    ASSERT_GE(output, 0) << "jack_midi_dump's input is not among the program's outputs";
    WritePatch(output);
    if (HasFatalFailure())
        return;

    program = std::make_unique<Child>(
        std::vector<std::string>{ZUNOCTRL_EXECUTABLE, "--size", "1056x660", "--dpi", "132", "--patch", "e2e"}, false,
        env);
    std::string window;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (window.empty() && Clock::now() < deadline) {
        window = Capture({"xdotool", "search", "--name", "^ZunoCtrl$"}, env, std::chrono::seconds(3));
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no ZunoCtrl window";
    window = window.substr(0, window.find('\n'));
    // The slider's control area: below its 32-point icon row, 160 points high.
    const zeng::Vec2 topLeft = kCanvasOriginInScene + kSliderOnCanvas;
    const int x = static_cast<int>(topLeft.x + 16);
    const int yTop = static_cast<int>(660 - (topLeft.y - 32));
    const int from = yTop + 80; // the thumb, at the middle
    std::string midiText, oscText;
    // A slow start (a loaded machine, the sanitizers) may still be loading the
    // patch when the first drag comes: the drag is repeated until it is heard.
    for (int attempt = 0; attempt < 4 && MidiEvents(midiText).empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 500 : 1500));
        ASSERT_EQ(Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(from)}), 0);
        ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
        for (int step = 1; step <= 6; ++step) {
            Xdotool({"mousemove", "--window", window, std::to_string(x),
                     std::to_string(from - 10 * step * (attempt % 2 == 0 ? 1 : -1))});
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
        dump->ReadUntil(midiText, "\n", std::chrono::seconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dump->ReadInto(midiText, std::chrono::milliseconds(100));
    osc->ReadUntil(oscText, "\n", std::chrono::seconds(5));

    const auto events = MidiEvents(midiText);
    ASSERT_FALSE(events.empty()) << "no MIDI reached jack_midi_dump: " << midiText;
    int controlChanges = 0;
    for (const auto& e : events)
        controlChanges += (e[0] & 0xf0) == 0xb0;
    EXPECT_GE(controlChanges, 2) << midiText;
    EXPECT_NE(oscText.find("/control/"), std::string::npos) << "OSC: " << oscText;
}

} // namespace
