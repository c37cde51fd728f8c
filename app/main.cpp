// ZunoCtrl on the desktop: reads the command line, then runs the editor in a
// window (or offscreen with --headless).
#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "platform/ConsoleText.h"
#include "platform/MidiOutConnection.h"
#include "platform/SensorAPI.h"
#include "version/BuildVersion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Device names come from outside: each is escaped so that it stays on its line.
void ListMidiOutputs() {
    const int count = Zuno::MidiOutConnection::GetNumAvailableOutputs();
    for (int i = 0; i < count; ++i)
        std::printf("%d: %s\n", i, zuno::EscapeToOneLine(Zuno::MidiOutConnection::GetOutputName(i)).c_str());
}

// The exit status once everything is printed: 0, or 1 when the output could not be
// written (the reason goes to standard error).
int Finish() {
    return zuno::FinishOutput(stdout, "zunoctrl") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ZunoCtrl::ProgramOptions options;
    std::string error;
    if (!ZunoCtrl::ParseProgramOptions(args, options, error)) {
        std::fprintf(stderr, "zunoctrl: %s\n", zuno::EscapeToOneLine(error).c_str());
        return 2;
    }

    using Action = ZunoCtrl::ProgramOptions::Action;
    if (options.action == Action::Help) {
        std::fputs(ZunoCtrl::ProgramUsage(), stdout);
        return Finish();
    }
    if (options.action == Action::Version) {
        std::printf("zunoctrl %s\n", zuno::BuildVersion());
        return Finish();
    }

    if (!options.audioInput.empty()) {
        std::string reason;
        if (!zuno::SetAudioInputFile(options.audioInput, false, &reason)) {
            std::fprintf(stderr, "zunoctrl: %s\n",
                         zuno::EscapeToOneLine(reason.empty() ? "cannot read " + options.audioInput : reason).c_str());
            return 2;
        }
    }

    if (options.action == Action::ListMidiOutputs) {
        ListMidiOutputs();
        return Finish();
    }

    // What the Android activity does through SetupZunoSensorAPI.
    zuno::theSensorAPI().InitFramework();
    return ZunoCtrl::RunEditor(options);
}
