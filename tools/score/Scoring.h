#pragma once
// Scoring a detector on labelled clips: the detector runs over each clip in 10 ms
// buffers, as the program's audio input feeds it, and each detected event is matched
// with a labelled one when its start lies close enough to the label's start:
// within 50 ms either way for snaps, from 100 ms before to 150 ms after for blows
// (a blow builds up, so its start is less sharp). Each label takes at most one
// detection and each detection one label; detections left over are false alarms.
// The delay of a hit is measured twice: from the label's start, and from the moment
// the sound is heard to begin (its onset, later for a slow attack; the start when
// the label names none).
#include "tools/score/Corpus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zscore {

enum class Mode { Blow, Snap };

bool ParseMode(const std::string& text, Mode& out);
const char* ModeName(Mode mode);

struct Tolerance {
    double before;  // seconds a detection may start before the label
    double after;   // seconds it may start after it
};
Tolerance ToleranceFor(Mode mode);

// Whether a label of class `kind` is an event the detector of `mode` should find:
// snaps and claps for the snap detector, blows for the blow detector.
bool IsTarget(Mode mode, const std::string& kind);

struct Detection {
    double start = 0;         // where the detector puts the event's start, seconds
    double end = 0;
    float peak = 0;
    double recognisedAt = 0;  // end of the buffer whose output first showed it: when a
                              // control would have answered
};

// Runs a fresh detector of `mode` over the samples, 10 ms a step.
std::vector<Detection> Detect(Mode mode, const std::vector<int16_t>& samples, uint32_t rate, float sensitivity);

// What the matching found, for one clip or summed over several.
struct Outcome {
    int clips = 0;
    double seconds = 0;
    int events = 0;      // labelled events the detector should find
    int detections = 0;
    int hits = 0;        // detections matched with a label
    std::vector<double> delays;       // recognisedAt - label start of each hit, seconds
    std::vector<double> onsetDelays;  // recognisedAt - (label start + onset) of each hit
    std::vector<double> missed;       // starts of the labels no detection matched
    std::vector<double> falseAlarms;  // starts of the detections no label matched

    int FalseAlarmCount() const { return detections - hits; }
    double Precision() const;  // 1 when nothing was detected
    double Recall() const;     // 1 when there was nothing to find
    double F1() const;
    double FalseAlarmsPerMinute() const;
    void Add(const Outcome& other);
};

Outcome Match(Mode mode, const std::vector<Label>& labels, const std::vector<Detection>& detections,
              double seconds);

struct ClipScore {
    const Clip* clip = nullptr;
    std::vector<Outcome> bySensitivity;  // in the order of the sensitivities asked for
    std::string error;                   // set when the clip could not be scored
};

// Reads every clip once and scores it at each sensitivity, `jobs` clips at a time.
std::vector<ClipScore> ScoreClips(Mode mode, const std::vector<Clip>& clips, const std::vector<float>& sensitivities,
                                  int jobs);

struct Spread {
    double mean = 0, min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values);

} // namespace zscore
