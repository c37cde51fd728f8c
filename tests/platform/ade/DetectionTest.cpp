// Blow and snap detection on synthetic material: recall on blows and snaps over
// background noise, and false alarms on speech-like, tonal and each other's sounds.
#include "tests/platform/ade/Harness.h"
#include "tests/platform/ade/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <numeric>

namespace {

using sigs::Match;
using sigs::RunDetector;
using sigs::Track;

// Twelve blows from -38 to -16 dB full scale, 0.3 to 0.85 s long.
Track Blows(uint32_t rate, std::vector<double>& onsets, std::vector<double>& ends) {
    Track t(rate, 20, 3);
    t.Background(-65);
    for (int i = 0; i < 12; ++i) {
        const double at = 0.5 + i * 1.6, len = 0.3 + 0.05 * i;
        t.Blow(at, len, -38 + 2 * i);
        onsets.push_back(at);
        ends.push_back(at + len);
    }
    return t;
}

// Twenty snaps from -40 to -11.5 dB full scale with decay times of 5 to 14.5 ms.
Track Snaps(uint32_t rate, std::vector<double>& onsets) {
    Track t(rate, 20, 4);
    t.Background(-65);
    for (int i = 0; i < 20; ++i) {
        const double at = 0.5 + i * 0.91;
        t.Snap(at, -40 + 1.5 * i, 0.005 + 0.0005 * i);
        onsets.push_back(at);
    }
    return t;
}

class BlowRecallTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BlowRecallTest, FindsEachBlowOnce) {
    const uint32_t rate = GetParam();
    std::vector<double> onsets, ends;
    const auto pcm = Blows(rate, onsets, ends).Pcm();
    const sigs::Run run = RunDetector(ADE_FLAG_BLOW, pcm, rate);
    ASSERT_EQ(run.failedSteps, 0);
    const sigs::Score s = Match(onsets, run.triggerOn, 0.15);
    EXPECT_GE(s.hits, 11);
    EXPECT_LE(s.falseAlarms, 1);
    // One toggle flip per blow found, and each blow ends (the trigger falls) within
    // 0.15 s of its end.
    EXPECT_EQ(run.toggles, static_cast<int>(run.triggerOn.size()));
    const sigs::Score ended = Match(ends, run.triggerOff, 0.15);
    EXPECT_GE(ended.hits, 11);
}

INSTANTIATE_TEST_SUITE_P(Rates, BlowRecallTest, ::testing::Values(16000u, 44100u, 48000u));

// A loud blow that dies away slowly stays one blow at every sensitivity: its fading
// tail, noise-like and still above the bar of a keen setting, is no new blow.
TEST(BlowDetectorTest, ASlowlyFadingBlowIsOneBlow) {
    for (float sensitivity : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(sensitivity);
        sigs::Track t(48000, 4.0, 21);
        t.Background(-70);
        t.Blow(0.5, 1.6, -18, 0.8);
        t.Blow(2.6, 1.0, -22, 0.5);
        const sigs::Run run = RunDetector(ADE_FLAG_BLOW, t.Pcm(), 48000, sensitivity);
        ASSERT_EQ(run.triggerOn.size(), 2u);
        EXPECT_NEAR(run.triggerOn[0], 0.5, 0.1);
        EXPECT_NEAR(run.triggerOn[1], 2.6, 0.1);
    }
}

// A blow a few dB above a steady noise counts: the bar stands 8 dB above the room's
// floor. Ten blows over a white noise at -36 dB full scale, at levels (per rate: the
// noise's share of the blow's band shrinks as the rate grows) a bar 12 dB above the
// floor would miss.
TEST(BlowDetectorTest, BlowsAFewDecibelsAboveASteadyNoiseCount) {
    struct Case {
        uint32_t rate;
        double blowDb;
    };
    for (const Case c : {Case{16000, -35}, Case{44100, -39}, Case{48000, -39}}) {
        SCOPED_TRACE(c.rate);
        sigs::Track t(c.rate, 24, 3);
        t.Background(-36);
        std::vector<double> onsets;
        for (int i = 0; i < 10; ++i) {
            t.Blow(1.0 + i * 2.2, 0.6, c.blowDb);
            onsets.push_back(1.0 + i * 2.2);
        }
        const sigs::Run run = RunDetector(ADE_FLAG_BLOW, t.Pcm(), c.rate);
        const sigs::Score s = Match(onsets, run.triggerOn, 0.15);
        EXPECT_EQ(s.hits, 10);
        EXPECT_EQ(s.falseAlarms, 0);
    }
}

// Ten times a chord rings, and 0.3 s later a louder chord is strummed: 40 ms of pick
// noise into four strings plucked 10 ms apart. Amid notes a noise-like run must last
// two frames longer before it starts a blow, past the noise of the strum.
TEST(BlowDetectorTest, AStrumAmidMusicIsNoBlow) {
    for (uint32_t rate : {16000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        sigs::Track t(rate, 24, 3);
        t.Background(-65);
        for (int i = 0; i < 10; ++i) {
            const double at = 0.4 + i * 2.2;
            t.Pluck(at, 1.0, -30, 196);
            t.Pluck(at, 1.0, -32, 247);
            t.Pluck(at, 1.0, -33, 294);
            const double strum = at + 0.3 + 0.01 * i;
            t.Blow(strum, 0.04, -22, 0.02);
            t.Pluck(strum, 1.2, -22, 165);
            t.Pluck(strum + 0.01, 1.2, -24, 208);
            t.Pluck(strum + 0.02, 1.2, -25, 247);
            t.Pluck(strum + 0.03, 1.2, -25, 330);
        }
        const sigs::Run run = RunDetector(ADE_FLAG_BLOW, t.Pcm(), rate);
        EXPECT_EQ(run.toggles, 0);
    }
}

// A chord whose notes share a root (here of 49 Hz) rings on with its partials so close
// that the spectrum is no longer clearly peaked, yet its waveform still repeats itself.
// A strum over it is broadband for its first frames, like a blow. The periodic ring
// counts as notes heard, so the strum's noise-like run must last longer than its pick
// noise does; without that, 3 to 4 of 90 strums pass for blows. A blow over the same
// chord is still found.
TEST(BlowDetectorTest, AStrumOverAPeriodicRingingChordIsNoBlow) {
    const int strums = 30;
    int blows = 0;
    for (uint32_t rate : {16000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        sigs::Track ring(rate, 1.6);
        for (double f0 : {147.0, 196.0, 245.0, 294.0})
            for (int h = 1; h <= 8; ++h)
                ring.Tone(0, 1.6, -37 - 20 * std::log10(h), f0 * h);
        sigs::Track notes(rate, 1.05);
        notes.Pluck(0.01, 1.0, -30, 147);
        notes.Pluck(0.02, 1.0, -32, 196);
        notes.Pluck(0.03, 1.0, -33, 245);
        notes.Pluck(0.04, 1.0, -33, 294);
        auto add = [&](sigs::Track& t, sigs::Track& part, double at) {
            const size_t from = size_t(at * rate);
            for (size_t i = 0; i < part.Size() && from + i < t.Size(); ++i)
                t.Data()[from + i] += part.Data()[i];
        };
        sigs::Track t(rate, 0.4 + 2.2 * strums + 1, 5), blown(rate, 0.4 + 2.2 * 10 + 1, 5);
        t.Background(-55);
        blown.Background(-55);
        for (int i = 0; i < strums; ++i) {
            const double at = 0.4 + i * 2.2;
            add(t, ring, at);
            const double strum = at + 0.6 + 0.01 * (i % 10);
            t.Blow(strum, 0.06 + 0.005 * (i % 3), -16 - (i % 3), 0.02);
            add(t, notes, strum);
        }
        std::vector<double> onsets;
        for (int i = 0; i < 10; ++i) {
            const double at = 0.4 + i * 2.2;
            add(blown, ring, at);
            blown.Blow(at + 0.6, 0.5, -10);
            onsets.push_back(at + 0.6);
        }
        blows += RunDetector(ADE_FLAG_BLOW, t.Pcm(), rate).toggles;
        const sigs::Run run = RunDetector(ADE_FLAG_BLOW, blown.Pcm(), rate);
        EXPECT_EQ(Match(onsets, run.triggerOn, 0.15).hits, 10);
        EXPECT_EQ(run.toggles, 10);
    }
    EXPECT_EQ(blows, 0);
}

// After a syllable, breathy voicing (the noise of a blow under a vowel of the same
// level) is noise-like in some frames and not in others; a blow needs it to hold
// through the last four frames. Of thirty such sounds over three rates at most half
// pass for blows (about two thirds without the rule), while the same noise without the
// vowel is found every time.
TEST(BlowDetectorTest, BreathyVoicingAfterSpeechRarelyPassesForABlow) {
    int breathy = 0;
    for (uint32_t rate : {16000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        sigs::Track voiced(rate, 24, 3), clean(rate, 24, 3);
        voiced.Background(-65);
        clean.Background(-65);
        std::vector<double> onsets;
        for (int i = 0; i < 10; ++i) {
            const double at = 0.4 + i * 2.2;
            for (sigs::Track* t : {&voiced, &clean})
                t->Syllable(at, 0.3, -26, 140 + 8 * i, 500, 1500);
            voiced.Blow(at + 0.6, 0.35, -30);
            voiced.Syllable(at + 0.6, 0.35, -30, 150 + 7 * i, 700, 1200);
            clean.Blow(at + 0.6, 0.5, -30);
            onsets.push_back(at + 0.6);
        }
        breathy += RunDetector(ADE_FLAG_BLOW, voiced.Pcm(), rate).toggles;
        const sigs::Run run = RunDetector(ADE_FLAG_BLOW, clean.Pcm(), rate);
        EXPECT_EQ(Match(onsets, run.triggerOn, 0.15).hits, 10);
    }
    EXPECT_LE(breathy, 15);
}

TEST(BlowDetectorTest, IntensityIsSteadyDuringABlowAndZeroInSilence) {
    const uint32_t rate = 48000;
    Track t(rate, 3, 7);
    t.Background(-70);
    t.Blow(0.5, 1.0, -35);
    t.Blow(2.0, 0.6, -20);
    const sigs::Run run = RunDetector(ADE_FLAG_BLOW, t.Pcm(), rate);
    ASSERT_EQ(run.frameValues.size(), 300u);
    auto span = [&](double from, double to) {
        return std::vector<float>(run.frameValues.begin() + long(from * 100), run.frameValues.begin() + long(to * 100));
    };
    for (float v : span(0.0, 0.5))
        EXPECT_EQ(v, 0.0f);
    const auto quiet = span(0.7, 1.4), loud = span(2.2, 2.5);
    const auto [qMin, qMax] = std::minmax_element(quiet.begin(), quiet.end());
    EXPECT_GT(*qMin, 0.1f);
    EXPECT_LT(*qMax - *qMin, 0.2f);  // steady
    const float qMean = std::accumulate(quiet.begin(), quiet.end(), 0.0f) / quiet.size();
    const float lMean = std::accumulate(loud.begin(), loud.end(), 0.0f) / loud.size();
    EXPECT_GT(lMean, qMean + 0.2f);  // a harder blow gives more
    for (float v : span(1.8, 2.0))
        EXPECT_EQ(v, 0.0f);
    for (float v : span(2.85, 3.0))
        EXPECT_EQ(v, 0.0f);
    ASSERT_EQ(run.triggerOn.size(), 2u);
    EXPECT_EQ(run.toggles, 2);
}

TEST(BlowDetectorTest, SensitivitySetsTheLevelNeeded) {
    const uint32_t rate = 48000;
    Track t(rate, 2, 8);
    t.Background(-80);
    t.Blow(0.5, 0.8, -52);
    const auto pcm = t.Pcm();
    EXPECT_TRUE(RunDetector(ADE_FLAG_BLOW, pcm, rate, 0).triggerOn.empty());
    EXPECT_TRUE(RunDetector(ADE_FLAG_BLOW, pcm, rate, 50).triggerOn.empty());
    EXPECT_EQ(RunDetector(ADE_FLAG_BLOW, pcm, rate, 100).triggerOn.size(), 1u);
}

struct Negative {
    const char* name;
    void (*make)(Track&);
    int maxBlows;
    int maxSnaps;
};

const Negative kNegatives[] = {
    {"speech", [](Track& t) { t.Speech(0.2, 19.5, -22); }, 1, 0},
    {"quiet speech in loud noise", [](Track& t) { t.Speech(0.2, 19.5, -30); t.Background(-45); }, 1, 0},
    // About 55 chords with sharp attacks; one or two may still be taken for the start
    // of a blow.
    {"plucked chords", [](Track& t) { t.Music(0.2, 19.5, -18, 0.35); }, 2, 0},
    {"steady tones", [](Track& t) {
         for (int i = 0; i < 8; ++i)
             t.Tone(0.2 + 2.4 * i, 2.0, -20, 110.0 * (i + 1));
     }, 0, 0},
    {"blows (for the snap detector)", [](Track& t) {
         for (int i = 0; i < 10; ++i)
             t.Blow(0.5 + 2 * i, 1.2, -35 + i);
     }, 1000, 0},
};

class DetectorNegativesTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DetectorNegativesTest, SpeechMusicAndTonesAreNoBlowsOrSnaps) {
    const uint32_t rate = GetParam();
    for (const Negative& n : kNegatives) {
        SCOPED_TRACE(n.name);
        Track t(rate, 20, 21);
        t.Background(-65);
        n.make(t);
        const auto pcm = t.Pcm();
        const int blows = static_cast<int>(RunDetector(ADE_FLAG_BLOW, pcm, rate).triggerOn.size());
        const int snaps = static_cast<int>(RunDetector(ADE_FLAG_SNAP, pcm, rate).triggerOn.size());
        EXPECT_LE(blows, n.maxBlows);
        EXPECT_LE(snaps, n.maxSnaps);
        ::testing::Test::RecordProperty(std::string(n.name) + " blows", blows);
        ::testing::Test::RecordProperty(std::string(n.name) + " snaps", snaps);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DetectorNegativesTest, ::testing::Values(16000u, 44100u, 48000u));

TEST(DetectorCrossTest, SnapsAreNoBlows) {
    std::vector<double> onsets;
    const auto pcm = Snaps(48000, onsets).Pcm();
    EXPECT_TRUE(RunDetector(ADE_FLAG_BLOW, pcm, 48000).triggerOn.empty());
}

class SnapRecallTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SnapRecallTest, FindsEachSnapOnce) {
    const uint32_t rate = GetParam();
    std::vector<double> onsets;
    const auto pcm = Snaps(rate, onsets).Pcm();
    const sigs::Run run = RunDetector(ADE_FLAG_SNAP, pcm, rate);
    ASSERT_EQ(run.failedSteps, 0);
    const sigs::Score s = Match(onsets, run.triggerOn, 0.05);
    EXPECT_GE(s.hits, 18);
    EXPECT_LE(s.falseAlarms, 1);
    EXPECT_EQ(run.toggles, static_cast<int>(run.triggerOn.size()));
}

INSTANTIATE_TEST_SUITE_P(Rates, SnapRecallTest, ::testing::Values(16000u, 44100u, 48000u));

TEST(SnapDetectorTest, TriggerHoldsAboutATenthOfASecond) {
    Track t(48000, 1, 9);
    t.Background(-65);
    t.Snap(0.3, -20);
    const sigs::Run run = RunDetector(ADE_FLAG_SNAP, t.Pcm(), 48000);
    ASSERT_EQ(run.triggerOn.size(), 1u);
    const int on = static_cast<int>(std::count(run.triggers.begin(), run.triggers.end(), 1));
    EXPECT_GE(on, 9);
    EXPECT_LE(on, 11);
    EXPECT_EQ(run.toggles, 1);
    // The frame values show the snap in one frame and nothing elsewhere.
    const auto nonzero = std::count_if(run.frameValues.begin(), run.frameValues.end(), [](float v) { return v > 0; });
    EXPECT_EQ(nonzero, 1);
    EXPECT_GT(*std::max_element(run.frameValues.begin(), run.frameValues.end()), 0.3f);
}

TEST(SnapDetectorTest, OnsetsCloserThanFiftyMillisecondsCountOnce) {
    struct Case {
        double gap;
        int toggles;
    };
    for (const Case c : {Case{0.03, 1}, Case{0.08, 2}, Case{0.3, 2}}) {
        SCOPED_TRACE(c.gap);
        Track t(48000, 1, 10);
        t.Background(-65);
        t.Snap(0.3, -20, 0.005);
        t.Snap(0.3 + c.gap, -20, 0.005);
        EXPECT_EQ(RunDetector(ADE_FLAG_SNAP, t.Pcm(), 48000).toggles, c.toggles);
    }
}

TEST(SnapDetectorTest, SensitivitySetsTheLevelNeeded) {
    Track t(48000, 1, 11);
    t.Background(-80);
    t.Snap(0.4, -58);
    const auto pcm = t.Pcm();
    EXPECT_TRUE(RunDetector(ADE_FLAG_SNAP, pcm, 48000, 0).triggerOn.empty());
    EXPECT_TRUE(RunDetector(ADE_FLAG_SNAP, pcm, 48000, 50).triggerOn.empty());
    EXPECT_EQ(RunDetector(ADE_FLAG_SNAP, pcm, 48000, 100).triggerOn.size(), 1u);
}

TEST(SnapDetectorTest, LongBuffersDoNotHideASnap) {
    std::vector<double> onsets;
    const auto pcm = Snaps(48000, onsets).Pcm();
    // 250 ms per step: the trigger of a snap may already be over by the step's end,
    // but the step still reports it.
    const sigs::Run run = RunDetector(ADE_FLAG_SNAP, pcm, 48000, 50, 250);
    EXPECT_GE(run.toggles, 18);
    EXPECT_GE(run.triggerOn.size(), 18u);
}

} // namespace
