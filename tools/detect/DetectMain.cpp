// zunoctrl-detect: runs the blow or snap detector over a WAV file, fed in 10 ms
// buffers as the program's audio input would feed it, and prints one line per event:
//   blow: start end peak     (seconds, seconds, intensity 0..1)
//   snap: start peak
// With --plot FILE.png it also draws what the detector heard (see DetectionPlot.h).
// Exit status: 0 when the file was analysed (with or without events), 1 when it could
// not be read or the output could not be written, 2 for a wrong command line.
#include "platform/ConsoleText.h"
#include "platform/SensorSource.h"
#include "platform/ade/BlowDetector.h"
#include "platform/ade/SnapDetector.h"
#include "tools/detect/DetectionPlot.h"
#include "version/BuildVersion.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kUsage =
    "Usage: zunoctrl-detect --mode blow|snap [--sensitivity N] [--plot FILE.png] FILE.wav\n"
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
    "  --plot FILE.png      also draw the recording's level, the level the detector\n"
    "                       judges with the threshold the sensitivity sets, the\n"
    "                       detector's intensity and every event over time\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n";

// Returns the exit status for a wrong command line, so main can report and leave in one statement.
// The message may quote an argument as typed, hence the escaping to one line.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zunoctrl-detect: %s\n%s", zuno::EscapeToOneLine(message).c_str(), kUsage);
    return 2;
}

// The exit status once everything is printed: 0, or 1 when the output could not be
// written (the reason goes to standard error).
int Finish() {
    return zuno::FinishOutput(stdout, "zunoctrl-detect") ? 0 : 1;
}

// Accepts a number only if strtod consumes the whole text: "50" passes, "50x" stops at the x and
// fails. On failure `out` keeps its old value.
bool ParseSensitivity(const std::string& text, float& out) {
    // strtod on an empty text would stop at the terminator and return 0, which the checks below
    // would take for a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The range test is written as a negation so that "nan" is refused too: comparisons with NaN
    // are false.
    if (errno != 0 || *end != '\0' || !(v >= 0.0 && v <= 100.0))
        return false;
    out = static_cast<float>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode, path, plotPath;
    float sensitivity = 50.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Matches an option in both spellings, "--mode=blow" and "--mode blow". The second form
        // advances i past the value. When the option is the last argument it returns false, and
        // the chain below reaches the "needs a value" branch.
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
        } else if (arg == "--version") {
            std::printf("zunoctrl-detect %s\n", zuno::BuildVersion());
            return Finish();
        } else if (value("--mode", text)) {
            if (text != "blow" && text != "snap")
                return UsageError("unknown mode '" + text + "' (blow or snap)");
            mode = text;
        } else if (value("--sensitivity", text)) {
            if (!ParseSensitivity(text, sensitivity))
                return UsageError("sensitivity must be a number from 0 to 100, not '" + text + "'");
        } else if (value("--plot", text)) {
            // Only an empty value, as in "--plot=", gets here; a bare "--plot" at the end is
            // caught further down.
            if (text.empty())
                return UsageError("--plot needs a file name");
            plotPath = text;
        } else if (arg == "--mode" || arg == "--sensitivity" || arg == "--plot") {
            return UsageError(arg + " needs a value");
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this test and is taken as the file name.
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

    // A hundredth of the sample rate, rounded down: 441 samples at 44100 Hz, 110 at 11025 Hz. It
    // must not be 0 or the loop below would never advance; the lowest rate in the usage text, 4000
    // Hz, gives 40.
    const size_t buffer = audio.sampleRate / 100;
    zplot::DetectionTrace trace;
    trace.title = "zunoctrl-detect --mode " + mode + " --sensitivity " + std::to_string(int(std::lround(sensitivity))) +
                  "   " + path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    trace.seconds = double(audio.samples.size()) / audio.sampleRate;
    // Computed from the rounded buffer, since a step is not exactly 10 ms at each rate: 110
    // samples at 11025 Hz last about 9.98 ms. The plot places its curves by this value.
    trace.stepSeconds = double(buffer) / audio.sampleRate;
    trace.band = detector->LevelBand();
    trace.thresholdDb = detector->LevelThresholdDb();
    // Takes the events logged since the last call, prints them and keeps their times for the plot.
    // It runs after each buffer, so events appear while the file is still being analysed.
    auto print = [&] {
        for (const ade::DetectedEvent& e : detector->TakeEvents()) {
            trace.events.push_back({e.start, e.end});
            if (mode == "blow")
                std::printf("%.3f %.3f %.2f\n", e.start, e.end, e.peak);
            else
                std::printf("%.3f %.2f\n", e.start, e.peak);
        }
    };
    for (size_t pos = 0; pos < audio.samples.size(); pos += buffer) {
        // The last buffer is shorter when the length is not a multiple of the buffer size.
        const size_t n = std::min(buffer, audio.samples.size() - pos);
        if (detector->Process(audio.samples.data() + pos, n, audio.sampleRate) != ADE_OK) {
            std::fprintf(stderr, "zunoctrl-detect: %s: the detector refused the audio\n",
                         zuno::EscapeToOneLine(path).c_str());
            return 1;
        }
        // The curves are collected only for a plot; the event lines do not need them.
        if (!plotPath.empty()) {
            double sum = 0;
            for (size_t i = 0; i < n; ++i)
                sum += double(audio.samples[pos + i]) * audio.samples[pos + i];
            // Mean square relative to 16-bit full scale, in dB: a constant 16384 gives 0.25, about
            // -6 dB. The added 1e-12 keeps the logarithm finite, so digital silence becomes -120
            // dB.
            trace.levelDb.push_back(float(10.0 * std::log10(sum / double(n) / (32768.0 * 32768.0) + 1e-12)));
            trace.bandDb.push_back(detector->StepLevelDb());
            const ADE_ZUNO_Output_Int_S* out = detector->Output();
            for (uint32_t k = 0; k < out->frameValueCount; ++k)
                trace.intensity.push_back(out->frameValues[k]);
        }
        print();
        if (std::ferror(stdout))
            break;  // nothing more can be written: no use analysing the rest
    }
    // Flush before the last print, so that events it adds to the log still reach the output and
    // the plot.
    detector->Flush();
    print();
    if (!plotPath.empty()) {
        if (!zplot::SavePlot(trace, plotPath, &error)) {
            std::fprintf(stderr, "zunoctrl-detect: %s\n", zuno::EscapeToOneLine(error).c_str());
            // Called to finish the event lines already printed; its result does not matter, as the
            // status is 1 either way.
            Finish();
            return 1;
        }
    }
    // Also the way out after a write error stopped the loop: the failed output turns the status
    // into 1.
    return Finish();
}
