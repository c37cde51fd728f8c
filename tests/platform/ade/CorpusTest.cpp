// The detectors on the labelled sound corpus (recorded snaps and claps, synthesised
// speech in many voices, recorded speech, guitar and synthesised music, room noise
// and blows), made by corpus/make_corpus.py.
#include "platform/SensorSource.h"
#include "tools/score/Corpus.h"
#include "tools/score/Scoring.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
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

} // namespace
