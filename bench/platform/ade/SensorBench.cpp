// Detector speed as a multiple of real time on one core (counter x_realtime), and the
// delay from the onset of a blow or a snap in the signal to the trigger (counters
// mean_delay_ms and max_delay_ms), with the signal fed in 10 ms buffers.
#include "platform/ade/ADE.h"
#include "tests/platform/ade/Harness.h"
#include "tests/platform/ade/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Ten seconds of everything: blows, snaps and speech over background noise.
std::vector<int16_t> Mixture(uint32_t rate) {
    sigs::Track t(rate, 10, 42);
    t.Background(-60);
    t.Speech(0.2, 3.5, -25);
    // Blows start at 4.0, 5.2, 6.4 and 7.6 s, each 3 dB louder than the last (-30 to -21); the
    // snaps follow from 8.8 to 9.8 s, inside the ten seconds.
    for (int i = 0; i < 4; ++i)
        t.Blow(4.0 + i * 1.2, 0.7, -30 + 3 * i);
    for (int i = 0; i < 6; ++i)
        t.Snap(8.8 + i * 0.2, -25);
    return t.Pcm();
}

// One iteration feeds the whole mixture. The detector is set up once, so its state carries over
// from one pass to the next.
void Speed(benchmark::State& state, int flag) {
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const std::vector<int16_t> pcm = Mixture(rate);
    ADE_Handle h = nullptr;
    ADE_Init(&h, flag, static_cast<int>(rate), 50);
    const size_t per = rate / 100;
    for (auto _ : state) {
        // Steps of 10 ms, 441 samples at 44100 Hz. The condition leaves out a last buffer that
        // would be incomplete, so no step reads past the end.
        for (size_t pos = 0; pos + per <= pcm.size(); pos += per) {
            ADE_ZUNO_Input_Int_S in{};
            in.sensorType = 5;
            in.word0 = static_cast<uint32_t>(per);
            // The samples are passed by address, as an integer, so pcm has to stay alive and
            // unmoved while the detector steps.
            in.word1 = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pcm.data() + pos));
            in.word2 = rate;
            ADE_Step(h, flag, &in);
            benchmark::DoNotOptimize(ADE_GetOutBuff(h, flag)->triggerFlag);
        }
    }
    ADE_Release(h, flag);
    const double audioSeconds = double(pcm.size()) / rate;
    // kIsRate divides by the time measured: 100 passes of 10 s of audio in 0.5 s give 2000 times
    // real time.
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BlowSpeed(benchmark::State& state) { Speed(state, ADE_FLAG_BLOW); }
void BM_SnapSpeed(benchmark::State& state) { Speed(state, ADE_FLAG_SNAP); }
BENCHMARK(BM_BlowSpeed)->Arg(16000)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapSpeed)->Arg(16000)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_ProximitySpeed(benchmark::State& state) {
    ADE_Handle h = nullptr;
    ADE_Init(&h, ADE_FLAG_PROXIMITY, 0, 50);
    uint32_t d = 0;
    for (auto _ : state) {
        ADE_ZUNO_Input_Int_S in{};
        in.sensorType = 3;
        // Since 7 and 60 share no factor, the reading jumps through all the values from 0 to 59
        // before it repeats: 7, 14, up to 56, then 3.
        in.word0 = (d += 7) % 60;
        in.word2 = 50;
        in.word4 = 1;
        ADE_Step(h, ADE_FLAG_PROXIMITY, &in);
        benchmark::DoNotOptimize(ADE_GetOutBuff(h, ADE_FLAG_PROXIMITY)->triggerFlag);
    }
    ADE_Release(h, ADE_FLAG_PROXIMITY);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProximitySpeed);

// Delay of each detected event: the end of the first buffer whose trigger is set,
// less the onset in the signal.
void Delay(benchmark::State& state, int flag, const sigs::Track& track, const std::vector<double>& onsets,
           double window) {
    const std::vector<int16_t> pcm = track.Pcm();
    sigs::Run run;
    for (auto _ : state)
        run = sigs::RunDetector(flag, pcm, track.Rate());
    std::vector<double> delays;
    for (double onset : onsets) {
        // Takes the first trigger from 5 ms before the onset to the window's end. For an onset at
        // 2.1 s and a window of 0.3 s that is 2.095 to 2.4 s, and a trigger at 2.13 s counts as 30
        // ms.
        auto it = std::find_if(run.triggerOn.begin(), run.triggerOn.end(),
                               [&](double t) { return t >= onset - 0.005 && t <= onset + window; });
        if (it != run.triggerOn.end())
            delays.push_back((*it - onset) * 1000.0);
    }
    // A missed event adds no delay, and with none detected both figures are 0, so they mean
    // something only beside the detected counter.
    double sum = 0, worst = 0;
    for (double d : delays) {
        sum += d;
        worst = std::max(worst, d);
    }
    state.counters["events"] = double(onsets.size());
    state.counters["detected"] = double(delays.size());
    state.counters["mean_delay_ms"] = delays.empty() ? 0.0 : sum / double(delays.size());
    state.counters["max_delay_ms"] = worst;
}

void BM_BlowDelay(benchmark::State& state) {
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    sigs::Track t(rate, 20, 5);
    t.Background(-65);
    std::vector<double> onsets;
    for (int i = 0; i < 12; ++i) {
        // Onsets lie 1.6 s apart, far more than the 0.3 s window, so one trigger cannot count for
        // two blows. The last starts at 18.1 s of the 20.
        const double at = 0.5 + i * 1.6;
        t.Blow(at, 0.6, -34 + i);  // -34 .. -23 dB full scale, 30 ms attack
        onsets.push_back(at);
    }
    Delay(state, ADE_FLAG_BLOW, t, onsets, 0.3);
}
// One iteration is enough, because the delays come from positions in the signal and not from the
// clock.
BENCHMARK(BM_BlowDelay)->Arg(16000)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SnapDelay(benchmark::State& state) {
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    sigs::Track t(rate, 20, 6);
    t.Background(-65);
    std::vector<double> onsets;
    for (int i = 0; i < 20; ++i) {
        const double at = 0.5 + i * 0.93;
        // Level and third argument rise together, from -35 and 0.006 to -16 and 0.0136 at the last
        // snap, which falls at 18.17 s.
        t.Snap(at, -35 + i, 0.006 + 0.0004 * i);
        onsets.push_back(at);
    }
    Delay(state, ADE_FLAG_SNAP, t, onsets, 0.2);
}
BENCHMARK(BM_SnapDelay)->Arg(16000)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
