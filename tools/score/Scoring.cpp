/*
 * Runs a detector over clips and compares what it finds with the labels. ScoreClips shares the
 * clips among threads; for each clip it reads the audio once, then calls Detect and Match for each
 * sensitivity. Detect yields timed detections and Match turns them into an Outcome of counts,
 * delays and times. Outcomes can be added up, and the rates are worked out from the summed counts,
 * so a long or busy clip weighs more than a short one.
 */
#include "tools/score/Scoring.h"

#include "platform/SensorSource.h"
#include "platform/ade/BlowDetector.h"
#include "platform/ade/SnapDetector.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>

namespace zscore {

// Leaves out untouched when the text names no mode.
bool ParseMode(const std::string& text, Mode& out) {
    if (text == "blow")
        out = Mode::Blow;
    else if (text == "snap")
        out = Mode::Snap;
    else
        return false;
    return true;
}

const char* ModeName(Mode mode) { return mode == Mode::Blow ? "blow" : "snap"; }

Tolerance ToleranceFor(Mode mode) { return mode == Mode::Blow ? Tolerance{0.100, 0.150} : Tolerance{0.050, 0.050}; }

// Claps count as events for the snap detector. Labels of other kinds are ignored by Match, so a
// detection on one of them is a false alarm unless a target label is near enough.
bool IsTarget(Mode mode, const std::string& kind) {
    return mode == Mode::Blow ? kind == "blow" : kind == "snap" || kind == "clap";
}

// Builds a new detector for each call, so no state carries over between clips or sensitivities.
std::vector<Detection> Detect(Mode mode, const std::vector<int16_t>& samples, uint32_t rate, float sensitivity) {
    std::unique_ptr<ade::AudioDetector> detector;
    if (mode == Mode::Blow)
        detector = std::make_unique<ade::BlowDetector>(static_cast<int>(rate), sensitivity);
    else
        detector = std::make_unique<ade::SnapDetector>(static_cast<int>(rate), sensitivity);
    detector->SetEventLog(true);
    // Every new event flips the toggle once, and events are logged in the order they
    // began, so the n-th flip tells when the n-th event was recognised.
    std::vector<double> flips;
    std::vector<ade::DetectedEvent> events;
    uint8_t toggle = 0;
    // Ten milliseconds of samples: 441 at 44100 Hz. The minimum of 1 keeps the loop moving for
    // rates below 100.
    const size_t step = std::max<uint32_t>(1, rate / 100);
    for (size_t pos = 0; pos < samples.size(); pos += step) {
        const size_t n = std::min(step, samples.size() - pos);
        if (detector->Process(samples.data() + pos, n, rate) != ADE_OK)
            break;
        const ADE_ZUNO_Output_Int_S* out = detector->Output();
        if (out->toggleFlag != toggle) {
            toggle = out->toggleFlag;
            // An event counts as recognised at the end of the buffer that revealed it. A flip in
            // the second buffer at 44100 Hz gives (441 + 441) / 44100 = 0.02 s.
            flips.push_back(double(pos + n) / rate);
        }
        for (const ade::DetectedEvent& e : detector->TakeEvents())
            events.push_back(e);
    }
    detector->Flush();
    // Events left after Flush go at the end, because the index of an event must keep matching the
    // index of its flip.
    for (const ade::DetectedEvent& e : detector->TakeEvents())
        events.push_back(e);
    std::vector<Detection> detections;
    for (size_t i = 0; i < events.size(); ++i) {
        Detection d;
        d.start = events[i].start;
        d.end = events[i].end;
        d.peak = events[i].peak;
        // An event with no flip of its own takes its start as the time of recognition.
        d.recognisedAt = i < flips.size() ? flips[i] : events[i].start;
        detections.push_back(d);
    }
    return detections;
}

// With no detections nothing was wrong, so the result is 1 and not a division by zero; Recall does
// the same when there are no events.
double Outcome::Precision() const { return detections == 0 ? 1.0 : double(hits) / detections; }

double Outcome::Recall() const { return events == 0 ? 1.0 : double(hits) / events; }

// With 3 hits, 4 detections and 6 events, precision is 0.75, recall 0.5 and F1 0.75 / 1.25 = 0.6.
// The zero test covers outcomes with events and detections but no hits.
double Outcome::F1() const {
    const double p = Precision(), r = Recall();
    return p + r == 0 ? 0.0 : 2 * p * r / (p + r);
}

double Outcome::FalseAlarmsPerMinute() const { return seconds > 0 ? FalseAlarmCount() * 60.0 / seconds : 0.0; }

// The lists are joined without noting the clip, so missed and falseAlarms have a clear meaning
// only in the outcome of one clip. The delays are differences and can be pooled.
void Outcome::Add(const Outcome& o) {
    clips += o.clips;
    seconds += o.seconds;
    events += o.events;
    detections += o.detections;
    hits += o.hits;
    delays.insert(delays.end(), o.delays.begin(), o.delays.end());
    onsetDelays.insert(onsetDelays.end(), o.onsetDelays.begin(), o.onsetDelays.end());
    missed.insert(missed.end(), o.missed.begin(), o.missed.end());
    falseAlarms.insert(falseAlarms.end(), o.falseAlarms.begin(), o.falseAlarms.end());
}

Outcome Match(Mode mode, const std::vector<Label>& labels, const std::vector<Detection>& detections,
              double seconds) {
    const Tolerance tolerance = ToleranceFor(mode);
    std::vector<const Label*> targets;
    for (const Label& l : labels)
        if (IsTarget(mode, l.kind))
            targets.push_back(&l);
    std::sort(targets.begin(), targets.end(), [](const Label* a, const Label* b) { return a->start < b->start; });
    // Sorts indices and not the detections, which are const; used is indexed by the original
    // positions.
    std::vector<size_t> order(detections.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return detections[a].start < detections[b].start; });

    Outcome o;
    o.clips = 1;
    o.seconds = seconds;
    o.events = static_cast<int>(targets.size());
    o.detections = static_cast<int>(detections.size());
    std::vector<bool> used(detections.size(), false);
    // In time order, each label takes the earliest free detection in its window; with
    // events further apart than the windows this is the best matching there is.
    for (const Label* l : targets) {
        bool found = false;
        for (size_t i : order) {
            const Detection& d = detections[i];
            // The 1e-9 keeps rounding from excluding a detection that lies exactly on the edge of
            // the window.
            if (used[i] || d.start < l->start - tolerance.before - 1e-9)
                continue;
            // Detections come in time order, so the later ones are past the window too.
            if (d.start > l->start + tolerance.after + 1e-9)
                break;
            // One detection serves one label. For a snap at 1.000 with detections at 0.960 and
            // 1.020, the first is the hit and the second, if no other label takes it, a false
            // alarm.
            used[i] = true;
            found = true;
            ++o.hits;
            o.delays.push_back(d.recognisedAt - l->start);
            // Negative when recognition comes before the onset: start 2.00, onset 0.08 and
            // recognition at 2.05 give -0.03.
            o.onsetDelays.push_back(d.recognisedAt - l->start - l->onset);
            break;
        }
        if (!found)
            o.missed.push_back(l->start);
    }
    for (size_t i : order)
        if (!used[i])
            o.falseAlarms.push_back(detections[i].start);
    return o;
}

std::vector<ClipScore> ScoreClips(Mode mode, const std::vector<Clip>& clips, const std::vector<float>& sensitivities,
                                  int jobs) {
    // Sized before the threads start and never resized, so each worker can write to its own
    // element without a lock.
    std::vector<ClipScore> scores(clips.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter hands each index to one worker, and a free worker takes the next clip
        // whatever its length.
        for (size_t i = next++; i < clips.size(); i = next++) {
            ClipScore& s = scores[i];
            s.clip = &clips[i];
            zuno::WavAudio audio;
            if (!zuno::ReadWavFile(clips[i].wavPath, audio, &s.error))
                continue;
            if (audio.sampleRate < 4000 || audio.sampleRate > 384000) {
                s.error = clips[i].wavPath + ": sample rate " + std::to_string(audio.sampleRate) + " Hz is not usable";
                continue;
            }
            // The length comes from the audio and not from the manifest. The rate check above also
            // rules out a zero divisor.
            const double seconds = double(audio.samples.size()) / audio.sampleRate;
            for (float sensitivity : sensitivities) {
                const std::vector<Detection> found = Detect(mode, audio.samples, audio.sampleRate, sensitivity);
                s.bySensitivity.push_back(Match(mode, clips[i].labels, found, seconds));
            }
        }
    };
    // No more threads than clips: 8 jobs for 3 clips make 3 threads. The calling thread is one of
    // them, so the pool gets 2.
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(clips.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // The workers use local variables by reference, so they must end before this function returns.
    for (std::thread& t : pool)
        t.join();
    return scores;
}

// Takes a copy because it sorts. An empty list gives a default Spread.
Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const size_t n = values.size();
    // An even count averages the two middle values: 10, 20, 40, 50 gives (20 + 40) / 2 = 30.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(n);
    return s;
}

} // namespace zscore
