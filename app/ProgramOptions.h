#pragma once
// The desktop program's command line.
#include <string>
#include <vector>

namespace ZunoCtrl {

struct ProgramOptions {
    enum class Action { Run, Help, Version, ListMidiOutputs };
    Action action = Action::Run;
    int width = 0;           // frame size in pixels; 0: the program's default
    int height = 0;
    int dpi = 0;             // screen density; 0: the display's own
    std::string patch;       // patch to load at start; empty: none
    bool headless = false;   // render offscreen, then exit
    int frames = 1;          // frames rendered when headless
    std::string screenshot;  // PNG written after the last headless frame; empty: none
    std::string audioInput;  // WAV file standing in for the microphone; empty: none
};

// Largest accepted frame side and density.
constexpr int MaxFrameSide = 16384;
constexpr int MaxDpi = 10000;
constexpr int MaxHeadlessFrames = 1000000;

// Reads the arguments (without the program name). False with a one-line reason
// in error when an option is unknown, repeated, lacks its value or has a value
// that cannot be used.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string& error);

// The help text, ending with a newline.
const char* ProgramUsage();

} // namespace ZunoCtrl
