/*
 * Turns corpus folders, label files and single WAV paths into Clip records for scoring. ReadCorpus
 * walks the manifest and calls ReadLabels for each clip it lists, while ClipFromWav builds one
 * clip from a path and reads labels only if a file lies beside it. No audio is opened here; a clip
 * just carries the path of its WAV file. The readers fill a local result and move it to the
 * caller's object at the end, so a failed read leaves that object as it was.
 */
#include "tools/score/Corpus.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zscore {

namespace {

// The whole text must be one finite number: "1.5x", "inf" and "nan" are refused, and so is a value
// strtod reports as out of range.
bool ParseNumber(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

// Empty fields are kept so that positions stay fixed: "a<TAB><TAB>b" gives "a", "" and "b". The
// result has at least one field, even for an empty line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return fields;
        from = tab + 1;
    }
}

// getline removes only the newline, so a file with CRLF line ends would otherwise keep a '\r' in
// its last field.
void StripCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// Returns false so that callers can report and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

// The time of "onset N ms" among the words of a label's details, in seconds; 0 when
// the details name none, false when the word is there without a usable time.
bool ReadOnset(const std::string& detail, double& out) {
    out = 0;
    std::istringstream words(detail);
    std::string word;
    while (words >> word) {
        if (word != "onset")
            continue;
        std::string number, unit;
        double ms;
        // Number and unit must be separate words: "onset 40 ms" gives 0.04, while "onset 40ms"
        // fails.
        if (!(words >> number >> unit) || unit != "ms" || !ParseNumber(number, ms) || ms < 0)
            return false;
        out = ms / 1000.0;
        return true;
    }
    return true;
}

} // namespace

bool ReadLabels(const std::string& path, std::vector<Label>& out, std::string* error) {
    std::ifstream in(path);
    if (!in)
        return Fail(error, path + ": cannot be read");
    std::vector<Label> labels;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the line in an
        // editor.
        ++number;
        StripCarriageReturn(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        Label label;
        // The field count is tested first because the tests after it index into fields.
        if (fields.size() < 3 || !ParseNumber(fields[0], label.start) || !ParseNumber(fields[1], label.end) ||
            label.end < label.start || label.start < 0)
            return Fail(error, path + ":" + std::to_string(number) + ": expected start, end and a class, tab-separated");
        std::istringstream text(fields[2]);
        text >> label.kind;
        if (label.kind.empty())
            return Fail(error, path + ":" + std::to_string(number) + ": the label has no class");
        // With no words after the class, getline stores nothing and detail stays empty.
        std::getline(text >> std::ws, label.detail);
        if (!ReadOnset(label.detail, label.onset))
            return Fail(error, path + ":" + std::to_string(number) + ": 'onset' needs a time in ms within the label");
        if (label.onset > label.end - label.start)
            return Fail(error, path + ":" + std::to_string(number) + ": the onset lies after the label's end");
        labels.push_back(label);
    }
    out = std::move(labels);
    return true;
}

bool ReadCorpus(const std::string& dir, std::vector<Clip>& out, std::string* error) {
    const std::string manifest = dir + "/corpus.tsv";
    std::ifstream in(manifest);
    if (!in)
        return Fail(error, manifest + ": cannot be read (is " + dir + " a corpus?)");
    std::vector<Clip> clips;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        StripCarriageReturn(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        Clip clip;
        // The name becomes part of a path below, so absolute names and names containing ".." are
        // refused.
        if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || !ParseNumber(fields[2], clip.seconds) ||
            fields[0].find("..") != std::string::npos || fields[0][0] == '/')
            return Fail(error, manifest + ":" + std::to_string(number) + ": expected clip, group and seconds");
        clip.name = fields[0];
        clip.group = fields[1];
        clip.wavPath = dir + "/" + clip.name + ".wav";
        // A listed clip must have a label file, even an empty one; ReadLabels has already set the
        // error.
        if (!ReadLabels(dir + "/" + clip.name + ".txt", clip.labels, error))
            return false;
        clips.push_back(std::move(clip));
    }
    if (clips.empty())
        return Fail(error, manifest + ": lists no clips");
    out = std::move(clips);
    return true;
}

bool ClipFromWav(const std::string& wavPath, const std::string& group, Clip& out, std::string* error) {
    Clip clip;
    clip.wavPath = wavPath;
    clip.group = group;
    std::string stem = wavPath;
    const size_t dot = stem.rfind('.');
    const size_t slash = stem.rfind('/');
    // A dot counts as the extension only after the last slash: "set.1/clip" keeps its stem,
    // "set.1/clip.wav" loses ".wav".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    clip.name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    const std::string labels = stem + ".txt";
    if (std::ifstream(labels) && !ReadLabels(labels, clip.labels, error))
        return false;
    out = std::move(clip);
    return true;
}

} // namespace zscore
