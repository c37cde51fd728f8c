// The detectors on the labelled sound corpus (recorded snaps and claps, synthesised
// speech in many voices, recorded speech, guitar and synthesised music, room noise
// and blows), made by corpus/make_corpus.py.
#include "platform/SensorSource.h"
#include "tools/score/Corpus.h"
#include "tools/score/Scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef ZUNO_SOUND_CORPUS_DIR
#error "ZUNO_SOUND_CORPUS_DIR must name the corpus"
#endif

namespace {

const std::vector<zscore::Clip>& Corpus() {
    static const std::vector<zscore::Clip> clips = [] {
        std::vector<zscore::Clip> c;
        std::string error;
        EXPECT_TRUE(zscore::ReadCorpus(ZUNO_SOUND_CORPUS_DIR, c, &error)) << error;
        return c;
    }();
    return clips;
}

TEST(SoundCorpusTest, HoldsEveryKindOfMaterialWithLabelsInsideTheClips) {
    const std::vector<zscore::Clip>& clips = Corpus();
    ASSERT_FALSE(clips.empty());
    std::map<std::string, int> events;
    std::set<std::string> groups;
    for (const zscore::Clip& c : clips) {
        SCOPED_TRACE(c.name);
        groups.insert(c.group);
        zuno::WavAudio audio;
        std::string error;
        ASSERT_TRUE(zuno::ReadWavFile(c.wavPath, audio, &error)) << error;
        EXPECT_EQ(audio.sampleRate, 48000u);
        const double seconds = double(audio.samples.size()) / audio.sampleRate;
        EXPECT_NEAR(seconds, c.seconds, 0.01);
        for (const zscore::Label& l : c.labels) {
            EXPECT_LT(l.end, seconds);
            ++events[l.kind];
        }
    }
    for (const char* g : {"snap_quiet", "snap_speech", "speech_espeak", "speech_flite", "speech_real", "music_guitar",
                          "music_synth", "noise", "blow_quiet"})
        EXPECT_TRUE(groups.count(g)) << g;
    EXPECT_GE(events["snap"], 60);
    EXPECT_GE(events["clap"], 60);
    EXPECT_GE(events["blow"], 80);
}

// The two short recordings for tests that play sound through an audio device.
TEST(SoundCorpusTest, HasTheRecordingsForTheMicrophonePath) {
    for (const char* name : {"mic/snaps", "mic/blows"}) {
        SCOPED_TRACE(name);
        zscore::Clip clip;
        std::string error;
        ASSERT_TRUE(zscore::ClipFromWav(std::string(ZUNO_SOUND_CORPUS_DIR) + "/" + name + ".wav", "mic", clip, &error))
            << error;
        EXPECT_GE(clip.labels.size(), 4u);
        zuno::WavAudio audio;
        ASSERT_TRUE(zuno::ReadWavFile(clip.wavPath, audio, &error)) << error;
        EXPECT_EQ(audio.sampleRate, 48000u);
    }
}

#ifndef ZUNO_CORPUS_SUBSET
// Each detector scored once on the whole corpus at sensitivities 0, 50 and 100, the
// outcome summed per group.
struct Scores {
    std::map<std::string, zscore::Outcome> byGroup[3];

    // The sum over the groups whose names begin with one of `prefixes`.
    zscore::Outcome Sum(int k, std::initializer_list<const char*> prefixes) const {
        zscore::Outcome sum;
        for (const auto& [group, outcome] : byGroup[k])
            for (const char* p : prefixes)
                if (group.rfind(p, 0) == 0)
                    sum.Add(outcome);
        return sum;
    }
};

constexpr int kLow = 0, kDefault = 1, kHigh = 2;

const Scores& ScoresFor(zscore::Mode mode) {
    static std::mutex mutex;
    static std::map<zscore::Mode, Scores> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(mode);
    if (it != cache.end())
        return it->second;
    Scores& s = cache[mode];
    const int jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    for (const zscore::ClipScore& c : zscore::ScoreClips(mode, Corpus(), {0.0f, 50.0f, 100.0f}, jobs)) {
        EXPECT_TRUE(c.error.empty()) << c.error;
        for (size_t k = 0; k < c.bySensitivity.size(); ++k)
            s.byGroup[k][c.clip->group].Add(c.bySensitivity[k]);
    }
    return s;
}

std::string Describe(const zscore::Outcome& o) {
    return std::to_string(o.hits) + " of " + std::to_string(o.events) + " found, " +
           std::to_string(o.FalseAlarmCount()) + " false in " + std::to_string(o.seconds / 60.0) + " min";
}

// At the default sensitivity every snap and clap over a quiet room, over talk at a
// normal level and over music is found (95 %), and talk, music and room noise raise
// at most one false snap in two minutes.
TEST(SoundCorpusTest, SnapGoalsAtTheDefaultSensitivity) {
    const Scores& s = ScoresFor(zscore::Mode::Snap);
    for (const char* group : {"snap_quiet", "snap_speech", "snap_music"}) {
        const zscore::Outcome o = s.Sum(kDefault, {group});
        EXPECT_GE(o.Recall(), 0.95) << group << ": " << Describe(o);
    }
    for (const char* kind : {"speech_", "music_", "noise"}) {
        const zscore::Outcome o = s.Sum(kDefault, {kind});
        EXPECT_GT(o.seconds, 50.0) << kind;
        EXPECT_LE(o.FalseAlarmsPerMinute(), 0.5) << kind << ": " << Describe(o);
    }
    // From the snap in the sound to the trigger, with the sound fed in 10 ms buffers.
    const zscore::Outcome found = s.Sum(kDefault, {"snap_"});
    ASSERT_FALSE(found.delays.empty());
    EXPECT_LT(zscore::SpreadOf(found.delays).mean, 0.030);
}

// The sensitivity moves the trade-off: on quiet snaps and on snaps under loud talk a
// higher setting finds more, and on talk it also raises more false snaps.
TEST(SoundCorpusTest, SnapSensitivityMovesTheTradeOff) {
    const Scores& s = ScoresFor(zscore::Mode::Snap);
    for (const char* group : {"snap_distant", "snap_loud_speech"}) {
        SCOPED_TRACE(group);
        const int low = s.Sum(kLow, {group}).hits, mid = s.Sum(kDefault, {group}).hits,
                  high = s.Sum(kHigh, {group}).hits;
        EXPECT_LT(low, mid);
        EXPECT_LT(mid, high);
    }
    const zscore::Outcome calm = s.Sum(kLow, {"speech_"}), keen = s.Sum(kHigh, {"speech_"});
    EXPECT_LT(calm.FalseAlarmCount(), keen.FalseAlarmCount());
}

// The blow detector at the default sensitivity: blows over a quiet room and between
// stretches of talk are found (95 %); snaps and claps are no blows and continuous talk
// raises at most one false blow in two minutes. Music, snaps over talk or music and
// blows over noise with quiet music fall short: the bounds there hold what the
// detector reaches today, so that a change that loses ground shows.
TEST(SoundCorpusTest, BlowFiguresAtTheDefaultSensitivity) {
    const Scores& s = ScoresFor(zscore::Mode::Blow);
    for (const char* group : {"blow_quiet", "blow_talk"}) {
        const zscore::Outcome o = s.Sum(kDefault, {group});
        EXPECT_GE(o.Recall(), 0.95) << group << ": " << Describe(o);
    }
    const zscore::Outcome noisy = s.Sum(kDefault, {"blow_noisy"});
    EXPECT_GE(noisy.Recall(), 0.85) << Describe(noisy);
    const zscore::Outcome percussion = s.Sum(kDefault, {"snap_quiet", "snap_distant"});
    EXPECT_LE(percussion.FalseAlarmsPerMinute(), 0.5) << Describe(percussion);
    const zscore::Outcome speech = s.Sum(kDefault, {"speech_"});
    EXPECT_LE(speech.FalseAlarmsPerMinute(), 0.5) << Describe(speech);
    const zscore::Outcome overSound = s.Sum(kDefault, {"snap_speech", "snap_music"});
    EXPECT_LE(overSound.FalseAlarmsPerMinute(), 0.75) << Describe(overSound);
    const zscore::Outcome music = s.Sum(kDefault, {"music_"});
    EXPECT_LE(music.FalseAlarmsPerMinute(), 1.0) << Describe(music);
    const zscore::Outcome noise = s.Sum(kDefault, {"noise"});
    EXPECT_EQ(noise.FalseAlarmCount(), 0) << Describe(noise);
}

// On quiet blows a higher sensitivity finds more.
TEST(SoundCorpusTest, BlowSensitivityMovesTheTradeOff) {
    const Scores& s = ScoresFor(zscore::Mode::Blow);
    const int low = s.Sum(kLow, {"blow_distant"}).hits, mid = s.Sum(kDefault, {"blow_distant"}).hits,
              high = s.Sum(kHigh, {"blow_distant"}).hits;
    EXPECT_LT(low, mid);
    EXPECT_LT(mid, high);
    EXPECT_LT(s.Sum(kLow, {"blow_quiet"}).hits, s.Sum(kDefault, {"blow_quiet"}).hits);
}

#else
// Under the sanitizers the whole corpus takes minutes, so there both detectors run
// over one clip of each group, at the default sensitivity: every kind of material
// passes through them, and the clear cases are still found.
TEST(SoundCorpusTest, DetectorsRunOverEveryKindOfMaterial) {
    std::vector<zscore::Clip> subset;
    std::set<std::string> groups;
    for (const zscore::Clip& c : Corpus())
        if (groups.insert(c.group).second)
            subset.push_back(c);
    for (zscore::Mode mode : {zscore::Mode::Snap, zscore::Mode::Blow}) {
        SCOPED_TRACE(zscore::ModeName(mode));
        std::map<std::string, zscore::Outcome> byGroup;
        for (const zscore::ClipScore& c : zscore::ScoreClips(mode, subset, {50.0f}, 2)) {
            EXPECT_TRUE(c.error.empty()) << c.error;
            if (!c.bySensitivity.empty())
                byGroup[c.clip->group].Add(c.bySensitivity[0]);
        }
        const zscore::Outcome clear = byGroup[mode == zscore::Mode::Snap ? "snap_quiet" : "blow_quiet"];
        EXPECT_GE(clear.Recall(), 0.8);
        EXPECT_EQ(byGroup["noise"].FalseAlarmCount(), 0);
    }
}
#endif

} // namespace
