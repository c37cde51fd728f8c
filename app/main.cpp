// ZunoCtrl on the desktop. Until the program window exists, starting it without
// options says what it is, lists the MIDI outputs it can play to and the sensors
// that can drive its controls.
#include "platform/MidiOutConnection.h"
#include "platform/SensorAPI.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef ZUNO_VERSION
#define ZUNO_VERSION "unknown"
#endif

namespace {

void PrintUsage(std::FILE* to) {
    std::fputs("Usage: zunoctrl [OPTION] [--audio-input FILE.wav]\n"
               "A touch-screen MIDI and OSC controller with its own layout editor.\n"
               "\n"
               "  --list-midi-outputs      print the MIDI outputs, one per line: index and name\n"
               "  --audio-input FILE.wav   play a 16-bit WAV file in real time in place of the\n"
               "                           microphone (blow and snap controls listen to it)\n"
               "  --version                print the version and exit\n"
               "  --help                   print this help and exit\n",
               to);
}

void ListMidiOutputs(const char* indent) {
    const int count = Zuno::MidiOutConnection::GetNumAvailableOutputs();
    for (int i = 0; i < count; ++i)
        std::printf("%s%d: %s\n", indent, i, Zuno::MidiOutConnection::GetOutputName(i).c_str());
    if (count == 0 && indent[0] != '\0')
        std::printf("%s(none)\n", indent);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zunoctrl: %s\n", message.c_str());
    PrintUsage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string action;     // --help, --version or --list-midi-outputs; empty for the program
    std::string audioInput; // WAV file standing in for the microphone
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--audio-input") {
            if (i + 1 >= argc)
                return UsageError("--audio-input needs a WAV file");
            if (!audioInput.empty())
                return UsageError("one --audio-input at a time");
            audioInput = argv[++i];
        } else if (option == "--help" || option == "-h" || option == "--version" || option == "--list-midi-outputs") {
            if (!action.empty())
                return UsageError("one option at a time");
            action = option == "-h" ? "--help" : option;
        } else {
            return UsageError("unknown option '" + option + "'");
        }
    }

    if (action == "--help") {
        PrintUsage(stdout);
        return 0;
    }
    if (action == "--version") {
        std::printf("zunoctrl %s\n", ZUNO_VERSION);
        return 0;
    }

    if (!audioInput.empty()) {
        std::string error;
        if (!zuno::SetAudioInputFile(audioInput, false, &error)) {
            std::fprintf(stderr, "zunoctrl: %s\n", error.empty() ? ("cannot read " + audioInput).c_str() : error.c_str());
            return 2;
        }
    }

    if (action == "--list-midi-outputs") {
        ListMidiOutputs("");
        return 0;
    }

    zuno::ZunoSensorAPI& sensors = zuno::theSensorAPI();
    sensors.InitFramework();
    std::printf("ZunoCtrl %s: a touch-screen MIDI and OSC controller with its own layout editor.\n"
                "This build has no program window yet; it shows the MIDI outputs it can play to\n"
                "and the sensors that can drive its controls.\n"
                "MIDI outputs:\n",
                ZUNO_VERSION);
    ListMidiOutputs("  ");
    std::printf("Sensors:\n");
    if (!audioInput.empty())
        std::printf("  audio input: %s (played in real time)\n", audioInput.c_str());
    else
        std::printf("  audio input: %s\n", sensors.SensorExists(zuno::AudioInput) ? "microphone" : "(none)");
    std::printf("  proximity: %s\n", sensors.SensorExists(zuno::Proximity) ? "available" : "(none)");
    return 0;
}
