#pragma once
// The desktop program: opens the window (or an offscreen frame), starts the
// editor and runs its frame loop.
#include "app/ProgramOptions.h"

#include <string>

namespace zeng {
class Director;
}

namespace ZunoCtrl {

class UserAlerts;

// The window's title.
extern const char* const ProgramTitle;
// Frame size when no --size is given.
constexpr int DefaultFrameWidth = 1280;
constexpr int DefaultFrameHeight = 800;

// Runs the editor with the options (Action::Run); returns the exit status.
int RunEditor(const ProgramOptions& options);

// Whether a window can be opened: a display is named in the environment
// (X11, Wayland) or a video driver is chosen explicitly.
bool HasDisplay();

// What the program does at the start of every frame, on the interface thread:
// looks at the MIDI outputs (a changed list reaches the scene, a lost output its
// senders) and shows the alerts raised since the last frame as message boxes.
void InstallFrameHooks(zeng::Director* director, UserAlerts& alerts);

// Saves the offscreen frame as a PNG picture; false when it cannot.
bool SaveOffscreenFrame(const std::string& path);

} // namespace ZunoCtrl
