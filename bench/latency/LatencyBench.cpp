// Event-to-callback delay in a real window: the program's own frame loop
// (Director::mainLoop) runs a scene of N controls, one of them moving every
// frame, while a second X client presses and releases the mouse button over a
// pad through the X server (XTest) at random 15-40 ms gaps. The pad's touch
// listener sends a datagram to a loopback socket, as a control sends its note.
// Reported per scene size: delay from injection to callback (p50 / p99 / max
// of every run, and the min / median / max of the runs' p99), frames per
// second, and the interface thread's processor time per frame. A first row,
// "floor", is the same injection into a bare Xlib client that does nothing but
// wait for the button: what this machine's X server and scheduler cost before
// any program of ours runs (compare within one run: the machine is shared).
//
//   bench_latency [--sizes 0,50,250,1000] [--events 100] [--runs 3] [--still]
//
// Without $DISPLAY it starts a private Xvfb.
#include "bench/support/ControlScene.h"
#include "bench/support/XDisplay.h"

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Widget.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kTitle = "zeng latency bench";

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double threadCpu() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The loopback peer that receives the pad's datagrams.
class Sink {
public:
    Sink() {
        _fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof _addr;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&_addr), &len);
        _send = socket(AF_INET, SOCK_DGRAM, 0);
        _thread = std::thread([this] {
            char buf[64];
            while (recv(_fd, buf, sizeof buf, 0) > 0)
                if (buf[0] == 'q') break;
                else ++received;
        });
    }
    ~Sink() {
        sendto(_send, "q", 1, 0, reinterpret_cast<sockaddr*>(&_addr), sizeof _addr);
        _thread.join();
        close(_fd);
        close(_send);
    }
    void send(int seq) {
        char msg[16];
        int n = std::snprintf(msg, sizeof msg, "n%d", seq);
        sendto(_send, msg, size_t(n), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&_addr), sizeof _addr);
    }
    std::atomic<int> received{0};

private:
    int _fd = -1, _send = -1;
    sockaddr_in _addr{};
    std::thread _thread;
};

// A second X client: finds the window by its title, moves the pointer over the
// pad, then presses and releases the button at random 15-40 ms gaps, noting
// the time of each injection. Sets `done` when finished.
void inject(const char* title, int px, int py, int events, unsigned seed, std::mutex& lock,
            std::vector<double>& injected, std::atomic<bool>& done) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        done = true;
        return;
    }
    Window win = 0;
    for (int i = 0; i < 200 && !win; ++i) {
        win = zunobench::findWindowByTitle(x, title);
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // mapped, first frames shown
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x, win, DefaultRootWindow(x), px, py, &rx, &ry, &child);
    XTestFakeMotionEvent(x, -1, rx, ry, 0);
    XFlush(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> gap(15, 40);
    for (int i = 0; i < events; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
        {
            std::lock_guard<std::mutex> g(lock);
            injected.push_back(now());
        }
        XTestFakeButtonEvent(x, 1, (i % 2) == 0 ? True : False, 0);
        XFlush(x);
    }
    if (events % 2) {
        XTestFakeButtonEvent(x, 1, False, 0); // leave the button up
        XFlush(x);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XCloseDisplay(x);
    done = true;
}

struct RunResult {
    std::vector<double> delays; // seconds
    int lost = 0;
    double fps = 0.0;
    double cpuPerFrame = 0.0; // seconds
};

RunResult runOnce(int size, int events, bool animate, Sink& sink, unsigned seed) {
    RunResult result;
    zeng::Director::destroyInstance();
    zeng::Director* d = zeng::Director::getInstance();
    if (!d->createWindowView(kTitle, 1280, 800)) {
        std::fprintf(stderr, "no window\n");
        std::exit(1);
    }
    d->setDesignResolutionSize(1280, 800);
    zeng::Scene* scene = zeng::Scene::create();
    std::vector<zeng::Layout*> controls = zunobench::addControls(scene, size, zunobench::benchFont());
    // A moving control (an extra one when the scene has none).
    zeng::Layout* mover = nullptr;
    if (animate) {
        std::vector<zeng::Layout*> extra = zunobench::addControls(scene, 1, zunobench::benchFont());
        mover = extra.front();
    }
    zeng::Layout* pad = zeng::Layout::create();
    pad->setContentSize(zeng::Size(120, 120));
    pad->setPosition(zeng::Vec2(1100, 60));
    pad->setBackgroundColor(zeng::Color3B(200, 40, 40));
    pad->setTouchEnabled(true);
    scene->addChild(pad, 100);

    std::mutex lock;
    std::vector<double> injected, called;
    int seq = 0;
    pad->addTouchEventListener([&](zeng::Ref*, zeng::Widget::TouchEventType t) {
        if (t == zeng::Widget::TouchEventType::MOVED) return;
        double at = now();
        sink.send(seq++);
        std::lock_guard<std::mutex> g(lock);
        called.push_back(at);
    });
    zeng::Vec2 padPx = d->convertToPixel(zeng::Vec2(1160, 120));

    std::atomic<bool> done{false};
    int frames = 0;
    double cpu0 = 0.0, t0 = 0.0;
    d->addFrameHook([&] {
        if (frames == 0) {
            cpu0 = threadCpu();
            t0 = now();
        }
        ++frames;
        if (mover) mover->setPosition(zeng::Vec2(float(200 + (frames * 4) % 600), 400.0f));
        if (done) d->end();
    });
    d->runWithScene(scene);

    std::thread injector(
        [&] { inject(kTitle, int(padPx.x), int(padPx.y), events, seed, lock, injected, done); });
    d->mainLoop();
    double elapsed = now() - t0, cpu = threadCpu() - cpu0;
    injector.join();
    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < injected.size(); ++i) {
        if (i < called.size()) result.delays.push_back(called[i] - injected[i]);
        else ++result.lost;
    }
    result.fps = elapsed > 0 ? frames / elapsed : 0.0;
    result.cpuPerFrame = frames > 0 ? cpu / frames : 0.0;
    zeng::Director::destroyInstance();
    (void)controls;
    return result;
}

// The floor of this machine: the same injection into a bare Xlib window whose
// client does nothing but wait for the button and send the datagram. What the
// engine adds is the difference to this row, measured in the same run.
RunResult runFloor(int events, Sink& sink, unsigned seed) {
    RunResult result;
    const char* title = "zeng latency floor";
    Display* x = XOpenDisplay(nullptr);
    if (!x) return result;
    Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1280, 800, 0, 0, 0);
    XStoreName(x, w, title);
    XSelectInput(x, w, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapRaised(x, w);
    XFlush(x);
    std::mutex lock;
    std::vector<double> injected, called;
    std::atomic<bool> done{false};
    std::thread injector([&] { inject(title, 1160, 680, events, seed, lock, injected, done); });
    int seq = 0;
    const int fd = ConnectionNumber(x);
    while (!done) {
        if (!XPending(x)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(x, &e);
        if (e.type != ButtonPress && e.type != ButtonRelease) continue;
        double at = now();
        sink.send(seq++);
        std::lock_guard<std::mutex> g(lock);
        called.push_back(at);
    }
    injector.join();
    XDestroyWindow(x, w);
    XCloseDisplay(x);
    for (size_t i = 0; i < injected.size(); ++i) {
        if (i < called.size()) result.delays.push_back(called[i] - injected[i]);
        else ++result.lost;
    }
    return result;
}

std::vector<int> parseSizes(const char* s) {
    std::vector<int> out;
    while (*s) {
        out.push_back(std::atoi(s));
        const char* c = std::strchr(s, ',');
        if (!c) break;
        s = c + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {0, 50, 250, 1000};
    int events = 100, runs = 3;
    bool animate = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) sizes = parseSizes(argv[++i]);
        else if (a == "--events" && i + 1 < argc) events = std::max(2, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--still") animate = false;
        else {
            std::fprintf(stderr, "usage: %s [--sizes 0,50,250,1000] [--events N] [--runs N] [--still]\n", argv[0]);
            return 2;
        }
    }
    zunobench::XDisplay display;
    if (!display.ok()) return 1;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string dir = (std::filesystem::temp_directory_path() / ("zeng-latency-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    zunobench::writeControlPictures(dir);
    Sink sink;

    std::printf("display %s%s, %d events per run, %d runs, %s\n", display.name().c_str(),
                display.startedXvfb() ? " (own Xvfb)" : "", events, runs,
                animate ? "one control moving every frame" : "nothing moving");
    std::printf("%8s | %28s | %26s | %8s | %s\n", "controls", "event->callback p50/p99/max", "p99 of runs min/med/max",
                "fps", "interface cpu/frame min/med/max");
    {
        std::vector<double> all, p99s;
        int lost = 0;
        for (int r = 0; r < runs; ++r) {
            RunResult res = runFloor(events, sink, 1234u + unsigned(r));
            all.insert(all.end(), res.delays.begin(), res.delays.end());
            p99s.push_back(percentile(res.delays, 0.99));
            lost += res.lost;
        }
        std::printf("%8s | %8.2f / %6.2f / %6.2f ms | %6.2f / %6.2f / %6.2f ms | %8s | (bare Xlib client)%s\n", "floor",
                    percentile(all, 0.5) * 1e3, percentile(all, 0.99) * 1e3, percentile(all, 1.0) * 1e3,
                    percentile(p99s, 0.0) * 1e3, percentile(p99s, 0.5) * 1e3, percentile(p99s, 1.0) * 1e3, "-",
                    lost ? (" (" + std::to_string(lost) + " lost)").c_str() : "");
        std::fflush(stdout);
    }
    for (int size : sizes) {
        std::vector<double> all, p99s, fps, cpu;
        int lost = 0;
        for (int r = 0; r < runs; ++r) {
            RunResult res = runOnce(size, events, animate, sink, 1234u + unsigned(r));
            all.insert(all.end(), res.delays.begin(), res.delays.end());
            p99s.push_back(percentile(res.delays, 0.99));
            fps.push_back(res.fps);
            cpu.push_back(res.cpuPerFrame);
            lost += res.lost;
        }
        std::printf("%8d | %8.2f / %6.2f / %6.2f ms | %6.2f / %6.2f / %6.2f ms | %8.1f | %.2f / %.2f / %.2f ms%s\n",
                    size, percentile(all, 0.5) * 1e3, percentile(all, 0.99) * 1e3, percentile(all, 1.0) * 1e3,
                    percentile(p99s, 0.0) * 1e3, percentile(p99s, 0.5) * 1e3, percentile(p99s, 1.0) * 1e3,
                    percentile(fps, 0.5), percentile(cpu, 0.0) * 1e3, percentile(cpu, 0.5) * 1e3,
                    percentile(cpu, 1.0) * 1e3, lost ? (" (" + std::to_string(lost) + " lost)").c_str() : "");
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
