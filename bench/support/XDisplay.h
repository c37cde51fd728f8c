#pragma once
// A display for benchmarks that open real windows: the one in $DISPLAY, or a
// private Xvfb started for the run (and stopped with this object).
#include <string>
#include <sys/types.h>

struct _XDisplay; // Xlib's Display, so that this header needs no Xlib macros

namespace zunobench {

// The first window at or below the root of `display` whose name is `title`, as an
// X window id; 0 when there is none.
unsigned long findWindowByTitle(_XDisplay* display, const char* title);

class XDisplay {
public:
    // Starts Xvfb (a free display number, no TCP) when $DISPLAY is not set.
    XDisplay(int width = 1280, int height = 1024);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // False when no display is set and Xvfb could not be started.
    bool ok() const { return !_name.empty(); }
    const std::string& name() const { return _name; }
    bool startedXvfb() const { return _pid > 0; }

private:
    std::string _name;
    pid_t _pid = -1;
};

} // namespace zunobench
