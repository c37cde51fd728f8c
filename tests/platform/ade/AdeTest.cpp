// The detection engine's C interface, its FFT and the proximity detector.
#include "platform/ade/ADE.h"
#include "platform/ade/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Compares the FFT with a transform summed directly, then drives the detectors through their C
// calls: ADE_Init makes a handle for one kind of detector, ADE_Step feeds it a record,
// ADE_GetOutBuff gives the result and ADE_Release ends it. Audio and Distance build the records. A
// handle keeps state between steps, such as samples short of a full frame or the near/far state,
// so the order of the steps decides the expected values. Bad calls must come back as error codes
// or null.
TEST(FftTest, MatchesTheDirectTransform) {
    // A fixed seed gives the same input in every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1);
    for (size_t n : {4u, 8u, 64u, 512u, 2048u}) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float& v : x)
            v = u(rng);
        ade::RealFft fft(n);
        // The spectrum of real input mirrors itself, so n / 2 + 1 bins hold all of it, both ends
        // included: 1025 for n = 2048.
        std::vector<std::complex<float>> got(n / 2 + 1);
        fft.Transform(x.data(), got.data());
        std::vector<float> power(n / 2 + 1);
        fft.PowerSpectrum(x.data(), power.data());
        double worst = 0;
        for (size_t k = 0; k <= n / 2; ++k) {
            // Summed in double, so that the reference's own rounding stays far below the
            // tolerances.
            std::complex<double> want = 0;
            for (size_t i = 0; i < n; ++i)
                want += double(x[i]) * std::polar(1.0, -2.0 * M_PI * double(k * i) / double(n));
            worst = std::max(worst, std::abs(want - std::complex<double>(got[k])));
            // The tolerance is relative for strong bins and close to 1e-3 for bins near zero,
            // where a purely relative one would be too strict.
            EXPECT_NEAR(power[k], std::norm(want), 1e-3 * (1 + std::norm(want)));
        }
        // The allowed error grows with the square root of the size: 0.002 for n = 4 and about
        // 0.045 for n = 2048.
        EXPECT_LT(worst, 1e-3 * std::sqrt(double(n)));
    }
}

TEST(FftTest, RejectsSizesThatAreNotPowersOfTwo) {
    EXPECT_THROW(ade::RealFft(12), std::invalid_argument);
    // 2 is a power of two but is refused as too small; the test above starts at 4.
    EXPECT_THROW(ade::RealFft(2), std::invalid_argument);
}

// The record holds the address of the samples, not a copy, so pcm must stay alive and unchanged in
// size until the step is done.
ADE_ZUNO_Input_Int_S Audio(const std::vector<int16_t>& pcm, uint32_t rate) {
    ADE_ZUNO_Input_Int_S in{};
    in.sensorType = 5;
    in.word0 = static_cast<uint32_t>(pcm.size());
    in.word1 = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pcm.data()));
    in.word2 = rate;
    return in;
}

// Uses the same words as Audio with other meanings: word0 is the distance, word2 the sensor's
// range and word4 marks a sensor that only tells near from far. sensorType is what tells the two
// kinds of record apart.
ADE_ZUNO_Input_Int_S Distance(uint32_t mm, uint32_t range, bool binary) {
    ADE_ZUNO_Input_Int_S in{};
    in.sensorType = 3;
    in.word0 = mm;
    in.word2 = range;
    in.word4 = binary ? 1 : 0;
    return in;
}

TEST(AdeInterfaceTest, RefusesBadCallsWithoutCrashing) {
    // Starts as a non-null value, so the check below proves that a failed ADE_Init sets the handle
    // to null.
    ADE_Handle h = reinterpret_cast<ADE_Handle>(0x1);
    EXPECT_EQ(ADE_Init(&h, 3, 48000, 50), ADE_ERROR_FLAG);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ADE_Init(&h, 0, 48000, 50), ADE_ERROR_FLAG);
    EXPECT_EQ(ADE_Init(nullptr, ADE_FLAG_BLOW, 48000, 50), ADE_ERROR_ARGUMENT);

    ADE_Handle blow = nullptr;
    ASSERT_EQ(ADE_Init(&blow, ADE_FLAG_BLOW, 48000, 50), ADE_OK);
    ASSERT_NE(blow, nullptr);
    std::vector<int16_t> pcm(480);
    const ADE_ZUNO_Input_Int_S audio = Audio(pcm, 48000);

    // The wrong kind for the handle.
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_SNAP, &audio), ADE_ERROR_FLAG);
    EXPECT_EQ(ADE_GetOutBuff(blow, ADE_FLAG_SNAP), nullptr);
    EXPECT_EQ(ADE_Configure_params(blow, ADE_FLAG_PROXIMITY, 10), ADE_ERROR_FLAG);
    EXPECT_EQ(ADE_Release(blow, ADE_FLAG_SNAP), ADE_ERROR_FLAG);
    // Null handles and records.
    EXPECT_EQ(ADE_Step(nullptr, ADE_FLAG_BLOW, &audio), ADE_ERROR_ARGUMENT);
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, nullptr), ADE_ERROR_ARGUMENT);
    EXPECT_EQ(ADE_GetOutBuff(nullptr, ADE_FLAG_BLOW), nullptr);
    EXPECT_EQ(ADE_Configure_params(nullptr, ADE_FLAG_BLOW, 10), ADE_ERROR_ARGUMENT);
    // Releasing a null handle is no error, unlike the other calls that return a code.
    EXPECT_EQ(ADE_Release(nullptr, ADE_FLAG_BLOW), ADE_OK);
    // Records a blow detector cannot use.
    ADE_ZUNO_Input_Int_S wrongType = audio;
    wrongType.sensorType = 3;
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, &wrongType), ADE_ERROR_INPUT);
    ADE_ZUNO_Input_Int_S noSamples = audio;
    // 480 samples are announced but there is no address to read them from.
    noSamples.word1 = 0;
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, &noSamples), ADE_ERROR_INPUT);
    ADE_ZUNO_Input_Int_S silly = audio;
    silly.word2 = 7;
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, &silly), ADE_ERROR_INPUT);

    // Before the first step the output is all zero; an empty buffer is a valid step.
    ADE_ZUNO_Output_Int_S* out = ADE_GetOutBuff(blow, ADE_FLAG_BLOW);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->algoFlag, ADE_FLAG_BLOW);
    EXPECT_EQ(out->frameValueCount, 0u);
    EXPECT_EQ(out->triggerFlag, 0);
    // A null address is accepted here because the count is 0 too; with a count of 480 it was
    // refused above.
    ADE_ZUNO_Input_Int_S empty = audio;
    empty.word0 = 0;
    empty.word1 = 0;
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, &empty), ADE_OK);
    // The refused calls have not spoiled the handle: a good buffer is still accepted.
    EXPECT_EQ(ADE_Step(blow, ADE_FLAG_BLOW, &audio), ADE_OK);
    EXPECT_EQ(ADE_Release(blow, ADE_FLAG_BLOW), ADE_OK);
}

TEST(AdeInterfaceTest, RateComesFromTheBufferWhenInitGivesNone) {
    for (int flag : {ADE_FLAG_BLOW, ADE_FLAG_SNAP}) {
        SCOPED_TRACE(flag);
        ADE_Handle h = nullptr;
        ASSERT_EQ(ADE_Init(&h, flag, 0, 50), ADE_OK);
        // 160 samples are exactly one 10 ms frame at 16000 Hz, so each accepted step gives one
        // value.
        std::vector<int16_t> pcm(160);
        ADE_ZUNO_Input_Int_S in = Audio(pcm, 0);
        // No rate anywhere yet.
        EXPECT_EQ(ADE_Step(h, flag, &in), ADE_ERROR_INPUT);
        in.word2 = 16000;
        EXPECT_EQ(ADE_Step(h, flag, &in), ADE_OK);
        // One and not two: the samples of the refused step were not kept.
        EXPECT_EQ(ADE_GetOutBuff(h, flag)->frameValueCount, 1u);
        // Later buffers without a rate keep the one in use.
        in.word2 = 0;
        EXPECT_EQ(ADE_Step(h, flag, &in), ADE_OK);
        EXPECT_EQ(ADE_GetOutBuff(h, flag)->frameValueCount, 1u);
        ADE_Release(h, flag);
    }
}

// A frame is rate / 100 samples, and what is left over waits for the next step. At 48000 Hz a
// buffer of 240 is half a frame, giving 0, 1, 0, 1; at 16000 Hz it is one and a half, giving 1, 2,
// 1, 2.
TEST(AdeInterfaceTest, OneFrameValuePerTenMilliseconds) {
    struct Case {
        int flag;
        uint32_t rate;
        size_t samples;
        std::vector<uint32_t> counts;  // frame values of successive steps
    };
    const Case cases[] = {
        {ADE_FLAG_BLOW, 48000, 480, {1, 1, 1}},
        {ADE_FLAG_BLOW, 48000, 960, {2, 2}},
        {ADE_FLAG_BLOW, 48000, 240, {0, 1, 0, 1}},
        {ADE_FLAG_BLOW, 16000, 800, {5}},
        {ADE_FLAG_SNAP, 48000, 480, {1, 1, 1}},
        {ADE_FLAG_SNAP, 44100, 441, {1, 1}},
        {ADE_FLAG_SNAP, 16000, 240, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.rate << " " << c.samples);
        ADE_Handle h = nullptr;
        ASSERT_EQ(ADE_Init(&h, c.flag, int(c.rate), 50), ADE_OK);
        std::vector<int16_t> pcm(c.samples);
        ADE_ZUNO_Input_Int_S in = Audio(pcm, c.rate);
        // All steps of a case use one handle, since a new one would lose the samples carried over.
        for (uint32_t want : c.counts) {
            ASSERT_EQ(ADE_Step(h, c.flag, &in), ADE_OK);
            const ADE_ZUNO_Output_Int_S* out = ADE_GetOutBuff(h, c.flag);
            EXPECT_EQ(out->frameValueCount, want);
            for (uint32_t i = 0; i < out->frameValueCount; ++i)
                EXPECT_EQ(out->frameValues[i], 0.0f);  // silence
            EXPECT_EQ(out->peakValue, 0.0f);
            EXPECT_EQ(out->triggerFlag, 0);
        }
        ADE_Release(h, c.flag);
    }
}

struct ProximityCase {
    const char* name;
    float sensitivity;
    // distance, range, binary -> trigger, toggle after the reading
    struct Reading {
        uint32_t mm, range;
        bool binary;
        uint8_t trigger, toggle;
        // 1 - distance / range, not below 0: 30 of 50 mm gives 0.4, and 80 of 50 mm gives 0.
        float closeness;
    };
    // Fed in this order to one handle; the same distance can give different results depending on
    // what came before it.
    std::vector<Reading> readings;
};

// Between the two thresholds the last state holds: 60 of 100 mm stays near after 49 but stays far
// after 63. The toggle flips on each change from far to near and at no other time, so 49 sets it,
// 63 leaves it and 10 clears it.
TEST(ProximityDetectorTest, NearFarAndToggle) {
    const ProximityCase cases[] = {
        {"binary sensor: near below the range, far at it",
         50,
         {{50, 50, true, 0, 0, 0.0f},
          {0, 50, true, 1, 1, 1.0f},
          {0, 50, true, 1, 1, 1.0f},
          {50, 50, true, 0, 1, 0.0f},
          {30, 50, true, 1, 0, 0.4f},
          {80, 50, true, 0, 0, 0.0f}}},
        {"distance sensor with hysteresis (near below 50 %, far above 62.5 %)",
         50,
         {{100, 100, false, 0, 0, 0.0f},
          {55, 100, false, 0, 0, 0.45f},
          {49, 100, false, 1, 1, 0.51f},
          {60, 100, false, 1, 1, 0.40f},
          {63, 100, false, 0, 1, 0.37f},
          {60, 100, false, 0, 1, 0.40f},
          {10, 100, false, 1, 0, 0.90f}}},
        {"low sensitivity needs a closer hand",
         0,
         {{20, 100, false, 0, 0, 0.8f}, {9, 100, false, 1, 1, 0.91f}}},
        {"high sensitivity reacts farther away",
         100,
         {{85, 100, false, 1, 1, 0.15f}}},
        {"unknown range is taken as 50 mm",
         50,
         {{40, 0, true, 1, 1, 0.2f}, {50, 0, true, 0, 1, 0.0f}}},
    };
    for (const ProximityCase& c : cases) {
        SCOPED_TRACE(c.name);
        ADE_Handle h = nullptr;
        ASSERT_EQ(ADE_Init(&h, ADE_FLAG_PROXIMITY, 0, c.sensitivity), ADE_OK);
        for (const auto& r : c.readings) {
            SCOPED_TRACE(r.mm);
            const ADE_ZUNO_Input_Int_S in = Distance(r.mm, r.range, r.binary);
            ASSERT_EQ(ADE_Step(h, ADE_FLAG_PROXIMITY, &in), ADE_OK);
            const ADE_ZUNO_Output_Int_S* out = ADE_GetOutBuff(h, ADE_FLAG_PROXIMITY);
            EXPECT_EQ(out->triggerFlag, r.trigger);
            EXPECT_EQ(out->toggleFlag, r.toggle);
            ASSERT_EQ(out->frameValueCount, 1u);
            // The closeness follows the distance alone; the held near/far state does not affect
            // it.
            EXPECT_NEAR(out->frameValues[0], r.closeness, 1e-5);
            EXPECT_NEAR(out->peakValue, r.closeness, 1e-5);
        }
        // Audio is not a proximity reading.
        std::vector<int16_t> pcm(10);
        const ADE_ZUNO_Input_Int_S audio = Audio(pcm, 16000);
        EXPECT_EQ(ADE_Step(h, ADE_FLAG_PROXIMITY, &audio), ADE_ERROR_INPUT);
        ADE_Release(h, ADE_FLAG_PROXIMITY);
    }
}

TEST(ProximityDetectorTest, ConfigureChangesTheSensitivity) {
    ADE_Handle h = nullptr;
    ASSERT_EQ(ADE_Init(&h, ADE_FLAG_PROXIMITY, 0, 0), ADE_OK);
    // The same record is used for both steps, so only the new sensitivity can explain the change:
    // 80 % of the range is far at 0 and near at 100.
    const ADE_ZUNO_Input_Int_S in = Distance(80, 100, false);
    ASSERT_EQ(ADE_Step(h, ADE_FLAG_PROXIMITY, &in), ADE_OK);
    EXPECT_EQ(ADE_GetOutBuff(h, ADE_FLAG_PROXIMITY)->triggerFlag, 0);
    ASSERT_EQ(ADE_Configure_params(h, ADE_FLAG_PROXIMITY, 100), ADE_OK);
    ASSERT_EQ(ADE_Step(h, ADE_FLAG_PROXIMITY, &in), ADE_OK);
    EXPECT_EQ(ADE_GetOutBuff(h, ADE_FLAG_PROXIMITY)->triggerFlag, 1);
    // Not a number stands for the middle setting (near below 50 %, far above 62.5 %).
    auto step = [&](uint32_t mm) {
        const ADE_ZUNO_Input_Int_S r = Distance(mm, 100, false);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_EQ(ADE_Step(h, ADE_FLAG_PROXIMITY, &r), ADE_OK);
        return ADE_GetOutBuff(h, ADE_FLAG_PROXIMITY)->triggerFlag;
    };
    EXPECT_EQ(ADE_Configure_params(h, ADE_FLAG_PROXIMITY, std::nanf("")), ADE_OK);
    // The detector is still near from the step at sensitivity 100. 70 is above 62.5 and releases
    // it, then 45 is below 50 and triggers it again.
    EXPECT_EQ(step(70), 0);
    EXPECT_EQ(step(45), 1);
    // Values below 0 count as 0 (near below 10 %).
    EXPECT_EQ(ADE_Configure_params(h, ADE_FLAG_PROXIMITY, -5), ADE_OK);
    // 45 was near a moment ago under the middle setting; with the lower thresholds the same
    // distance is far.
    EXPECT_EQ(step(45), 0);
    EXPECT_EQ(step(9), 1);
    ADE_Release(h, ADE_FLAG_PROXIMITY);
}

} // namespace
