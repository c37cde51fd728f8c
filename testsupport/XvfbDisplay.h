#pragma once
// A private X server for a test or a benchmark that plays the real program in a
// window: Xvfb on a display number it picks itself, without TCP, stopped when the
// object goes.
#include <memory>
#include <string>

#include "testsupport/ChildProcess.h"

namespace ZunoCtrl::testsupport {

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of that size and waits (up to 10 s) for it to
    // name its display.
    XvfbDisplay(int width, int height);

    // False when Xvfb did not come up.
    bool Ok() const { return !name.empty(); }
    // The display, as DISPLAY takes it (":N").
    const std::string& Name() const { return name; }

private:
    std::unique_ptr<ChildProcess> server;
    std::string name;
};

} // namespace ZunoCtrl::testsupport
