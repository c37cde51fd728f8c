#pragma once
// A labelled sound corpus: a folder with corpus.tsv (one clip a line: name, group,
// seconds, contents; lines starting with # are comments) and, per clip, NAME.wav
// and NAME.txt. A label file holds one event a line in the Audacity label format,
//   start<TAB>end<TAB>class [details]
// with times in seconds; the class is the first word of the text (snap, clap, blow).
// The details may name where a sound with a slow attack is heard to begin, as
// "onset N ms" after its start.
#include <string>
#include <vector>

namespace zscore {

struct Label {
    double start = 0;
    double end = 0;
    std::string kind;    // snap, clap, blow, ...
    std::string detail;  // the rest of the label text
    double onset = 0;    // seconds after start where the sound is heard to begin ("onset N ms")
};

struct Clip {
    std::string name;
    std::string group;
    double seconds = 0;  // as the manifest says; the WAV file has the last word
    std::string wavPath;
    std::vector<Label> labels;
};

// Reads a label file. An empty file is no error; a line that is not two numbers
// (start <= end) and a class is, reported with its line number.
bool ReadLabels(const std::string& path, std::vector<Label>& out, std::string* error);

// Reads corpus.tsv of `dir` and the labels of every clip it names.
bool ReadCorpus(const std::string& dir, std::vector<Clip>& out, std::string* error);

// A single WAV file as a clip of group `group`: its labels are FILE.txt beside it
// (FILE.wav -> FILE.txt); without one it holds no events.
bool ClipFromWav(const std::string& wavPath, const std::string& group, Clip& out, std::string* error);

} // namespace zscore
