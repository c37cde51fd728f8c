// ZunoCtrl on the desktop. Until the program window exists, starting it without
// options says what it is and lists the MIDI outputs it can play to.
#include "platform/MidiOutConnection.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef ZUNO_VERSION
#define ZUNO_VERSION "unknown"
#endif

namespace {

void PrintUsage(std::FILE* to) {
    std::fputs("Usage: zunoctrl [OPTION]\n"
               "A touch-screen MIDI and OSC controller with its own layout editor.\n"
               "\n"
               "  --list-midi-outputs  print the MIDI outputs, one per line: index and name\n"
               "  --version            print the version and exit\n"
               "  --help               print this help and exit\n",
               to);
}

void ListMidiOutputs(const char* indent) {
    const int count = Zuno::MidiOutConnection::GetNumAvailableOutputs();
    for (int i = 0; i < count; ++i)
        std::printf("%s%d: %s\n", indent, i, Zuno::MidiOutConnection::GetOutputName(i).c_str());
    if (count == 0 && indent[0] != '\0')
        std::printf("%s(none)\n", indent);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fputs("zunoctrl: one option at a time\n", stderr);
        PrintUsage(stderr);
        return 2;
    }
    if (argc == 2) {
        const std::string option = argv[1];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("zunoctrl %s\n", ZUNO_VERSION);
            return 0;
        }
        if (option == "--list-midi-outputs") {
            ListMidiOutputs("");
            return 0;
        }
        std::fprintf(stderr, "zunoctrl: unknown option '%s'\n", option.c_str());
        PrintUsage(stderr);
        return 2;
    }

    std::printf("ZunoCtrl %s: a touch-screen MIDI and OSC controller with its own layout editor.\n"
                "This build has no program window yet; it shows the MIDI outputs it can play to.\n"
                "MIDI outputs:\n",
                ZUNO_VERSION);
    ListMidiOutputs("  ");
    return 0;
}
