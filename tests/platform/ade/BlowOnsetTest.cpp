// How soon a blow triggers after its onset in the signal, and what it takes to keep
// that quick without taking the onsets of notes for blows.
#include "tests/platform/ade/Harness.h"
#include "tests/platform/ade/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sigs::RunDetector;
using sigs::Track;

struct Onsets {
    std::vector<int16_t> pcm;
    std::vector<double> at;
};

// Twelve blows of 0.6 s from -34 to -23 dB full scale over quiet noise. The louder
// ones climb so fast that chance swings of the noise's level can make their first
// 10 ms look as loud as the next, as with a plucked note.
Onsets Blows(uint32_t rate, uint32_t seed) {
    Track t(rate, 20, seed);
    t.Background(-65);
    Onsets o;
    for (int i = 0; i < 12; ++i) {
        const double at = 0.5 + i * 1.6;
        t.Blow(at, 0.6, -34 + i);
        o.at.push_back(at);
    }
    o.pcm = t.Pcm();
    return o;
}

// Seconds from each onset to the end of the first 10 ms buffer with the trigger set,
// or a negative number for a blow that was missed.
std::vector<double> Delays(const Onsets& o, uint32_t rate) {
    const sigs::Run run = RunDetector(ADE_FLAG_BLOW, o.pcm, rate);
    std::vector<double> delays;
    for (double onset : o.at) {
        auto it = std::find_if(run.triggerOn.begin(), run.triggerOn.end(),
                               [&](double t) { return t >= onset - 0.005 && t <= onset + 0.3; });
        delays.push_back(it == run.triggerOn.end() ? -1.0 : *it - onset);
    }
    return delays;
}

struct DelayCase {
    uint32_t rate;
    uint32_t seed;
};

class BlowDelayTest : public ::testing::TestWithParam<DelayCase> {};

// Every blow triggers within 50 ms: at the latest in the fifth 10 ms buffer after its
// onset, including those with an abrupt-looking start.
TEST_P(BlowDelayTest, EachBlowTriggersWithinFiftyMilliseconds) {
    const DelayCase c = GetParam();
    const std::vector<double> delays = Delays(Blows(c.rate, c.seed), c.rate);
    for (size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE("blow " + std::to_string(i));
        EXPECT_GE(delays[i], 0.0);
        EXPECT_LE(delays[i], 0.0505);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndSeeds, BlowDelayTest,
                         ::testing::Values(DelayCase{16000, 5}, DelayCase{44100, 5}, DelayCase{48000, 5},
                                           DelayCase{16000, 6}, DelayCase{44100, 7}, DelayCase{48000, 8}));

// Plucked chords look like noise while their attack is in the analysis window; their
// periodicity tells them apart. Over two tracks of about 55 chords each only the odd
// chord may pass for a blow.
TEST(BlowOnsetTest, PluckedChordsRarelyPassForBlows) {
    for (uint32_t rate : {16000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        int blows = 0;
        for (uint32_t seed : {22u, 23u}) {
            Track t(rate, 20, seed);
            t.Background(-65);
            t.Music(0.2, 19.5, -18, 0.35);
            const int n = static_cast<int>(RunDetector(ADE_FLAG_BLOW, t.Pcm(), rate).triggerOn.size());
            EXPECT_LE(n, 2) << "seed " << seed;
            blows += n;
        }
        EXPECT_LE(blows, 3);
    }
}

// Speech-like syllables climb into their vowel like a blow and look noise-like at
// first; they must not start one through the quick path, also when louder than any
// blow here and over noise.
TEST(BlowOnsetTest, SyllablesStartNoBlow) {
    struct Case {
        double db;
        double noiseDb;
    };
    for (const Case c : {Case{-30, -65}, Case{-16, -65}, Case{-26, -45}}) {
        for (uint32_t rate : {16000u, 48000u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(c.db) + " dB");
            Track t(rate, 20, 31);
            t.Background(c.noiseDb);
            t.Speech(0.2, 19.5, c.db);
            EXPECT_TRUE(RunDetector(ADE_FLAG_BLOW, t.Pcm(), rate).triggerOn.empty());
        }
    }
}

} // namespace
