#include "testsupport/XvfbDisplay.h"

namespace ZunoCtrl::testsupport {

XvfbDisplay::XvfbDisplay(int width, int height)
{
    // Xvfb writes the number it took to the descriptor -displayfd names: its
    // standard output, which is captured.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
        ChildProcess::Output::Capture);
    std::string number;
    if (!server->Started() || !server->ReadUntil(number, "\n", std::chrono::seconds(10))) {
        server.reset();
        return;
    }
    name = ":" + number.substr(0, number.find('\n'));
}

} // namespace ZunoCtrl::testsupport
