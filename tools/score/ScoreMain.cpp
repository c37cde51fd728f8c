// zunoctrl-score: runs the blow or snap detector over labelled clips and prints, per
// group of clips and over all of them, precision, recall, F1, false alarms per
// minute and the delay from each event's start to the moment it was recognised.
// Exit status: 0 when every clip was scored, 1 when a clip or the corpus could not be
// read, 2 for a wrong command line.
#include "tools/score/Scoring.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

const char* const kUsage =
    "Usage: zunoctrl-score --mode blow|snap [options] CORPUS_DIR | FILE.wav...\n"
    "\n"
    "Runs the blow or snap detector over labelled clips, fed in 10 ms buffers as the\n"
    "program's microphone feeds it, and prints per group of clips: the labelled\n"
    "events, those found, the false alarms, precision, recall, F1, false alarms per\n"
    "minute and the delay from an event's start to its recognition (mean, min,\n"
    "median, max), then the same delay from the event's onset: where a sound with a\n"
    "slow attack is heard to begin, as its label gives it (\"onset N ms\" after the\n"
    "start), else its start.\n"
    "\n"
    "A detection counts for a label when it starts within 50 ms of it (snaps and\n"
    "claps) or from 100 ms before to 150 ms after it (blows).\n"
    "\n"
    "CORPUS_DIR holds corpus.tsv (clip, group, seconds) with NAME.wav and NAME.txt\n"
    "per clip. A FILE.wav takes its labels from FILE.txt beside it (start, end and\n"
    "class per line, tab-separated: the Audacity label format; classes snap, clap,\n"
    "blow; the class may be followed by details, among them \"onset N ms\");\n"
    "without one it holds no events, so every detection is a false alarm.\n"
    "\n"
    "Options:\n"
    "  --mode blow|snap        the detector to score (required)\n"
    "  --sensitivity N[,N...]  0 (least) .. 100 (most), default 50; several values\n"
    "                          give one table each. Higher values find quieter\n"
    "                          events and raise more false alarms.\n"
    "  --group NAME            only the clips of this group (may be repeated)\n"
    "  --details               also list, per clip, the missed events and the false\n"
    "                          alarms with their times\n"
    "  --jobs N                clips scored at once, default: the number of cores\n"
    "  -h, --help              show this text\n";

// Returns the exit status for a wrong command line, so main can end with "return UsageError(...)".
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zunoctrl-score: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Both bounds are inclusive. "nan" fails because its comparisons with the bounds are false. The
// value may be written to out even when the result is false, so callers use it only after success.
bool ParseNumber(const std::string& text, double low, double high, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && out >= low && out <= high;
}

// A path that does not exist gives false; main then handles it as a WAV file, and reading that
// file reports the problem.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rounds to whole milliseconds, halves away from zero. The cast cuts towards zero, so the half has
// to carry the sign: -0.0126 s becomes -12.6 - 0.5 = -13.1 and prints as -13. Negative values do
// occur, when a sound is recognised before its labelled start or onset.
std::string Ms(double seconds) { return std::to_string(static_cast<long>(seconds * 1000.0 + (seconds < 0 ? -0.5 : 0.5))); }

// The widths here must agree with the header line printed in main. Longer group names are not cut;
// they push their row to the right.
void PrintRow(const std::string& name, const zscore::Outcome& o) {
    std::printf("%-20s %5d %6.1f %7d %6d %6d %10.3f %7.3f %6.3f %10.2f", name.c_str(), o.clips, o.seconds / 60.0,
                o.events, o.hits, o.FalseAlarmCount(), o.Precision(), o.Recall(), o.F1(), o.FalseAlarmsPerMinute());
    // Without hits there is no delay to summarise, so the row ends after the false alarm rate.
    // Testing one list is enough because Match adds to both for each hit.
    if (!o.delays.empty()) {
        for (const std::vector<double>* delays : {&o.delays, &o.onsetDelays}) {
            const zscore::Spread s = zscore::SpreadOf(*delays);
            std::printf(" %7s %5s %6s %5s", Ms(s.mean).c_str(), Ms(s.min).c_str(), Ms(s.median).c_str(),
                        Ms(s.max).c_str());
        }
    }
    std::printf("\n");
}

void PrintTimes(const char* what, const std::vector<double>& times) {
    if (times.empty())
        return;
    std::printf("    %s:", what);
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\n");
}

} // namespace

// Works in stages: parse and check the arguments, load all clips, score them at all sensitivities,
// then print one table per sensitivity. Tables start only after each clip has scored without
// error, so a failure leaves no partial results on standard output.
int main(int argc, char** argv) {
    std::string modeText;
    std::vector<float> sensitivities;
    std::vector<std::string> groups, inputs;
    bool details = false;
    // hardware_concurrency may return 0 when the number of cores is unknown.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string text;
        // Accepts both "--mode=blow" and "--mode blow" and leaves the value in text. The second
        // form moves i past the value, so the loop does not see it as an input. An option that is
        // the last argument and has no "=" gives false and reaches the "needs a value" branch
        // below.
        auto value = [&](const std::string& name) {
            const std::string prefix = name + "=";
            if (arg.compare(0, prefix.size(), prefix) == 0) {
                text = arg.substr(prefix.size());
                return true;
            }
            if (arg == name && i + 1 < argc) {
                text = argv[++i];
                return true;
            }
            return false;
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (value("--mode")) {
            modeText = text;
        } else if (value("--sensitivity")) {
            // Splits at commas: "30,50" adds 30 and then 50. An empty part, as in "30,", is
            // refused by ParseNumber. Repeating the option adds to the list.
            size_t from = 0;
            while (true) {
                const size_t comma = text.find(',', from);
                const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                double v;
                if (!ParseNumber(part, 0, 100, v))
                    return UsageError("sensitivity must be numbers from 0 to 100, not '" + text + "'");
                sensitivities.push_back(static_cast<float>(v));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        } else if (value("--group")) {
            groups.push_back(text);
        } else if (value("--jobs")) {
            double v;
            if (!ParseNumber(text, 1, 256, v))
                return UsageError("--jobs needs a number from 1 to 256, not '" + text + "'");
            // A fraction is cut off, so 2.7 means 2 jobs.
            jobs = static_cast<int>(v);
        } else if (arg == "--details") {
            details = true;
        } else if (arg == "--mode" || arg == "--sensitivity" || arg == "--group" || arg == "--jobs") {
            // Has to come before the general test for a leading '-', which would call these
            // options unknown.
            return UsageError(arg + " needs a value");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            // A lone "-" also ends up here, as an input name.
            inputs.push_back(arg);
        }
    }
    // Has no value until ParseMode succeeds; both failing paths return before it is read.
    zscore::Mode mode;
    if (modeText.empty())
        return UsageError("--mode blow or --mode snap is needed");
    if (!zscore::ParseMode(modeText, mode))
        return UsageError("unknown mode '" + modeText + "' (blow or snap)");
    if (inputs.empty())
        return UsageError("no corpus folder or WAV file given");
    if (sensitivities.empty())
        sensitivities.push_back(50.0f);

    std::vector<zscore::Clip> clips;
    std::string error;
    for (const std::string& input : inputs) {
        // Starts with one element so that ClipFromWav has more[0] to fill; ReadCorpus replaces the
        // whole vector.
        std::vector<zscore::Clip> more(1);
        // Single files share the group "files", so they get one common row and "--group files"
        // selects them.
        const bool ok = IsDirectory(input) ? zscore::ReadCorpus(input, more, &error)
                                           : zscore::ClipFromWav(input, "files", more[0], &error);
        if (!ok) {
            std::fprintf(stderr, "zunoctrl-score: %s\n", error.c_str());
            return 1;
        }
        for (zscore::Clip& c : more)
            if (groups.empty() || std::find(groups.begin(), groups.end(), c.group) != groups.end())
                clips.push_back(std::move(c));
    }
    if (clips.empty()) {
        std::fprintf(stderr, "zunoctrl-score: no clip of the groups asked for\n");
        return 1;
    }

    // The scores point into clips, so clips must stay unchanged and alive until the last table is
    // printed.
    const std::vector<zscore::ClipScore> scores = zscore::ScoreClips(mode, clips, sensitivities, jobs);
    // A clip that failed has no entries in bySensitivity, so this check must come before the
    // tables index it with k.
    for (const zscore::ClipScore& s : scores) {
        if (!s.error.empty()) {
            std::fprintf(stderr, "zunoctrl-score: %s\n", s.error.c_str());
            return 1;
        }
    }
    const zscore::Tolerance tolerance = zscore::ToleranceFor(mode);
    for (size_t k = 0; k < sensitivities.size(); ++k) {
        if (k > 0)
            std::printf("\n");
        std::printf("%s detector, sensitivity %g; a detection counts from %s ms before to %s ms after a label\n",
                    zscore::ModeName(mode), double(sensitivities[k]), Ms(tolerance.before).c_str(),
                    Ms(tolerance.after).c_str());
        // The column "delay" holds the mean delay from the label's start and "onset" the mean
        // delay from its onset; each is followed by its own min, median and max.
        std::printf("%-20s %5s %6s %7s %6s %6s %10s %7s %6s %10s %7s %5s %6s %5s %7s %5s %6s %5s\n", "group", "clips",
                    "min", "events", "found", "false", "precision", "recall", "F1", "false/min", "delay", "min",
                    "median", "max", "onset", "min", "median", "max");
        // Keeps groups in the order the clips first name them; the map alone would sort them by
        // name.
        std::vector<std::string> order;
        std::map<std::string, zscore::Outcome> byGroup;
        // Groups without labelled events are summed apart. Their detections are all false alarms,
        // so they leave the recall in the "all" row unchanged but can lower its precision.
        zscore::Outcome withEvents, withoutEvents, all;
        for (const zscore::ClipScore& s : scores) {
            if (!byGroup.count(s.clip->group))
                order.push_back(s.clip->group);
            // The map creates an empty Outcome on first use, and the clips of the group add up in
            // it.
            byGroup[s.clip->group].Add(s.bySensitivity[k]);
        }
        for (const std::string& g : order) {
            const zscore::Outcome& o = byGroup[g];
            PrintRow(g, o);
            (o.events > 0 ? withEvents : withoutEvents).Add(o);
            all.Add(o);
        }
        std::printf("%-20s\n", "--");
        if (withEvents.clips)
            PrintRow("groups with events", withEvents);
        if (withoutEvents.clips)
            PrintRow("groups without", withoutEvents);
        PrintRow("all", all);
        if (details) {
            for (const zscore::ClipScore& s : scores) {
                // Details come from the clip's own outcome, not from a group sum, because the
                // times count from the start of that clip.
                const zscore::Outcome& o = s.bySensitivity[k];
                if (o.missed.empty() && o.falseAlarms.empty())
                    continue;
                std::printf("  %s\n", s.clip->name.c_str());
                PrintTimes("missed", o.missed);
                PrintTimes("false alarms", o.falseAlarms);
            }
        }
    }
    // Output may still sit in the buffer, so a write error such as a full disk can first show
    // here.
    if (std::fflush(stdout) != 0)
        return 1;
    return 0;
}
