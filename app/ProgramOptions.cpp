/*
 * Turns the command line into a ProgramOptions in a single pass from left to right, stopping at
 * the first problem with a message for the user. Actions and --headless stand alone, while the
 * other options consume the argument after them and check it before storing it. Rules that involve
 * several options are checked after the pass, so the order of arguments does not matter. On
 * failure the options may hold what was read up to that point and should not be used.
 */
#include "app/ProgramOptions.h"

#include "patch/PatchesDirectory.h"

#include <charconv>
#include <set>

namespace ZunoCtrl {

namespace {

// A whole decimal number within [low, high], nothing else around it.
bool ParseInt(const std::string& text, int low, int high, int& value) {
    if (text.empty())
        return false;
    int parsed = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading spaces and accepts no plus sign. For "12a" it stops at the "a",
    // so ptr differs from end and the text is refused; a number too large for int comes back as an
    // error code.
    const auto result = std::from_chars(text.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end || parsed < low || parsed > high)
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    value = parsed;
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first lower-case x: "1280x800" gives "1280" and "800". In "1x2x3" the second
    // part is "2x3", which ParseInt refuses, as it does the empty part of "800x".
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    return ParseInt(text.substr(0, x), 1, MaxFrameSide, width) &&
           ParseInt(text.substr(x + 1), 1, MaxFrameSide, height);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix. The comparison is case-sensitive, so "a.PNG" does not end in
    // ".png".
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

const char* ProgramUsage() {
    return "Usage: zunoctrl [OPTION]...\n"
           "A touch-screen MIDI and OSC controller with its own layout editor.\n"
           "\n"
           "  --size WxH               window (or offscreen frame) size in pixels\n"
           "  --dpi N                  screen density in dots per inch (default: the display's)\n"
           "                           --size and --dpi try a phone or a tablet layout\n"
           "  --patch NAME             load that patch from the patches directory at start\n"
           "  --headless               render offscreen instead of opening a window, then exit\n"
           "  --frames N               frames rendered with --headless (default 1)\n"
           "  --screenshot FILE.png    with --headless: save the last frame as a PNG picture\n"
           "  --audio-input FILE.wav   play a WAV file in real time in place of the microphone\n"
           "                           (blow and snap controls listen to it): PCM of 8, 16,\n"
           "                           24 or 32 bits or float of 32 or 64 bits, any number\n"
           "                           of channels (mixed to mono), 4000 to 384000 Hz\n"
           "  --list-midi-outputs      print the MIDI outputs, one per line: index and name\n"
           "  --version                print the version and exit\n"
           "  --help                   print this help and exit\n";
}

bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string& error) {
    // Starts from the defaults, so nothing from an earlier call carries over.
    options = ProgramOptions();
    std::set<std::string> seen;
    bool actionSet = false;
    bool framesSet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool isAction = option == "--help" || option == "-h" || option == "--version" ||
                              option == "--list-midi-outputs";
        if (isAction) {
            // Any second action is refused, even the same one again, as in "--help --help".
            if (actionSet) {
                error = "one of --help, --version and --list-midi-outputs at a time";
                return false;
            }
            actionSet = true;
            options.action = option == "--version" ? ProgramOptions::Action::Version
                             : option == "--list-midi-outputs" ? ProgramOptions::Action::ListMidiOutputs
                                                               : ProgramOptions::Action::Help;
            // Parsing goes on after an action, so a bad option later on the line still makes the
            // whole command fail.
            continue;
        }
        if (option == "--headless") {
            if (!seen.insert(option).second) {
                error = "--headless is given twice";
                return false;
            }
            options.headless = true;
            continue;
        }
        const bool takesValue = option == "--size" || option == "--dpi" || option == "--patch" ||
                                option == "--frames" || option == "--screenshot" || option == "--audio-input";
        // Unknown names are turned away before the checks for repetition and a missing value, so
        // those messages only ever name real options.
        if (!takesValue) {
            error = "unknown option '" + option + "' (see --help)";
            return false;
        }
        if (!seen.insert(option).second) {
            error = option + " is given twice";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = option + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "--audio-input
        // --headless" stores "--headless" as the file name and does not turn headless mode on.
        // Advancing i keeps the loop from reading the value as an option.
        const std::string& value = args[++i];
        if (option == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT in pixels, each 1 to " + std::to_string(MaxFrameSide) +
                        ", not '" + value + "'";
                return false;
            }
        } else if (option == "--dpi") {
            if (!ParseInt(value, 1, MaxDpi, options.dpi)) {
                error = "--dpi needs a density from 1 to " + std::to_string(MaxDpi) + ", not '" + value + "'";
                return false;
            }
        } else if (option == "--frames") {
            if (!ParseInt(value, 1, MaxHeadlessFrames, options.frames)) {
                error = "--frames needs a number from 1 to " + std::to_string(MaxHeadlessFrames) + ", not '" +
                        value + "'";
                return false;
            }
            // Remembered separately because an explicit "--frames 1" leaves the same number as the
            // default.
            framesSet = true;
        } else if (option == "--patch") {
            if (!IsValidPatchName(value)) {
                error = "--patch needs the name of a patch in the patches directory, not '" + value + "'";
                return false;
            }
            options.patch = value;
        } else if (option == "--screenshot") {
            if (value.empty() || !EndsWith(value, ".png")) {
                error = "--screenshot needs a file name ending in .png, not '" + value + "'";
                return false;
            }
            options.screenshot = value;
        } else {
            // Only --audio-input is left at this point. A new option added to takesValue needs its
            // own branch above, or its value would end up here.
            if (value.empty()) {
                error = "--audio-input needs a WAV file";
                return false;
            }
            options.audioInput = value;
        }
    }
    // Checked after the loop so that "--frames 5 --headless" works as well as the reverse order.
    // When both dependent options are present without --headless, the message names --frames.
    if (!options.headless && (framesSet || !options.screenshot.empty())) {
        error = std::string(framesSet ? "--frames" : "--screenshot") + " works only with --headless";
        return false;
    }
    return true;
}

} // namespace ZunoCtrl
