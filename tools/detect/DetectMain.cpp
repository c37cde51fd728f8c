// zunoctrl-detect: runs the blow or snap detector over a WAV file, fed in 10 ms
// buffers as the program's audio input would feed it, and prints one line per event:
//   blow: start end peak     (seconds, seconds, intensity 0..1)
//   snap: start peak
// Exit status: 0 when the file was analysed (with or without events), 1 when it could
// not be read or the output could not be written, 2 for a wrong command line.
#include "platform/ConsoleText.h"
#include "platform/SensorSource.h"
#include "platform/ade/BlowDetector.h"
#include "platform/ade/SnapDetector.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kUsage =
    "Usage: zunoctrl-detect --mode blow|snap [--sensitivity N] FILE.wav\n"
    "\n"
    "Runs the blow or snap detector over a WAV file (PCM of 8, 16, 24 or 32 bits or\n"
    "float of 32 or 64 bits, any number of channels mixed down to mono, 4000 to\n"
    "384000 Hz) and prints one line per event:\n"
    "  blow: start and end in seconds, peak intensity 0..1\n"
    "  snap: start in seconds, strength 0..1\n"
    "\n"
    "Options:\n"
    "  --mode blow|snap     the detector to run (required)\n"
    "  --sensitivity N      0 (least) .. 100 (most), default 50. Higher values\n"
    "                       find quieter blows and snaps, and snaps under louder\n"
    "                       talk, at the price of more false alarms; lower values\n"
    "                       raise fewer false alarms and miss the quieter ones\n"
    "  -h, --help           show this text\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zunoctrl-detect: %s\n%s", zuno::EscapeToOneLine(message).c_str(), kUsage);
    return 2;
}

// The exit status once everything is printed: 0, or 1 when the output could not be
// written (the reason goes to standard error).
int Finish() {
    return zuno::FinishOutput(stdout, "zunoctrl-detect") ? 0 : 1;
}

bool ParseSensitivity(const std::string& text, float& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(v >= 0.0 && v <= 100.0))
        return false;
    out = static_cast<float>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode, path;
    float sensitivity = 50.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const std::string& name, std::string& into) {
            const std::string prefix = name + "=";
            if (arg.compare(0, prefix.size(), prefix) == 0) {
                into = arg.substr(prefix.size());
                return true;
            }
            if (arg == name && i + 1 < argc) {
                into = argv[++i];
                return true;
            }
            return false;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return Finish();
        } else if (value("--mode", text)) {
            if (text != "blow" && text != "snap")
                return UsageError("unknown mode '" + text + "' (blow or snap)");
            mode = text;
        } else if (value("--sensitivity", text)) {
            if (!ParseSensitivity(text, sensitivity))
                return UsageError("sensitivity must be a number from 0 to 100, not '" + text + "'");
        } else if (arg == "--mode" || arg == "--sensitivity") {
            return UsageError(arg + " needs a value");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            return UsageError("only one file, please");
        }
    }
    if (mode.empty())
        return UsageError("--mode blow or --mode snap is needed");
    if (path.empty())
        return UsageError("no WAV file given");

    zuno::WavAudio audio;
    std::string error;
    if (!zuno::ReadAudioInputFile(path, audio, &error)) {
        std::fprintf(stderr, "zunoctrl-detect: %s\n", zuno::EscapeToOneLine(error).c_str());
        return 1;
    }

    std::unique_ptr<ade::AudioDetector> detector;
    if (mode == "blow")
        detector = std::make_unique<ade::BlowDetector>(static_cast<int>(audio.sampleRate), sensitivity);
    else
        detector = std::make_unique<ade::SnapDetector>(static_cast<int>(audio.sampleRate), sensitivity);
    detector->SetEventLog(true);

    const size_t buffer = audio.sampleRate / 100;
    auto print = [&] {
        for (const ade::DetectedEvent& e : detector->TakeEvents()) {
            if (mode == "blow")
                std::printf("%.3f %.3f %.2f\n", e.start, e.end, e.peak);
            else
                std::printf("%.3f %.2f\n", e.start, e.peak);
        }
    };
    for (size_t pos = 0; pos < audio.samples.size(); pos += buffer) {
        const size_t n = std::min(buffer, audio.samples.size() - pos);
        if (detector->Process(audio.samples.data() + pos, n, audio.sampleRate) != ADE_OK) {
            std::fprintf(stderr, "zunoctrl-detect: %s: the detector refused the audio\n",
                         zuno::EscapeToOneLine(path).c_str());
            return 1;
        }
        print();
        if (std::ferror(stdout))
            break;  // nothing more can be written: no use analysing the rest
    }
    detector->Flush();
    print();
    return Finish();
}
