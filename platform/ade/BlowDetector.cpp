#include "platform/ade/BlowDetector.h"

#include <algorithm>
#include <cmath>

namespace ade {

BlowDetector::BlowDetector(int sampleRate, float sensitivityIn)
    : AudioDetector(ADE_FLAG_BLOW, sampleRate, sensitivityIn) {
    Thresholds();
}

void BlowDetector::Thresholds() {
    // 0 needs a blow at -25 dB full scale in the low band, 100 one at -65 dB.
    thresholdDb = -25.0f - 0.4f * sensitivity;
    // The bass of a blow against the rest of its low band: 0 needs -6 dB, 100 -10 dB.
    bassDb = -6.0f - 0.04f * sensitivity;
    // The mean flatness of the last four frames at a blow's start: 0 needs 0.60, 100 0.50.
    runFlatness = 0.60f - 0.001f * sensitivity;
}

void BlowDetector::Reset(uint32_t inputRate) {
    // Everything the detector looks at lies below 4 kHz (and the share of the low band
    // is taken up to about 7 kHz), so it works at 14 kHz or more: input at higher rates
    // is low-passed and only every decim-th sample kept, decim dividing the 10 ms of a
    // buffer so that frames stay in step with the input.
    decim = 1;
    for (size_t d = 4; d >= 2; --d) {
        if ((inputRate / 100) % d == 0 && inputRate % 100 == 0 && inputRate / d >= 14000) {
            decim = d;
            break;
        }
    }
    const uint32_t sampleRate = static_cast<uint32_t>(inputRate / decim);
    analysisRate = sampleRate;
    // A windowed-sinc low-pass, 8 taps per kept sample, cut off a little below half
    // the analysis rate.
    const size_t taps = decim > 1 ? 8 * decim : 1;
    antiAlias.assign(taps, 0.0f);
    double sum = 0;
    for (size_t i = 0; i < taps; ++i) {
        const double x = double(i) - double(taps - 1) / 2.0;
        const double c = 0.9 / double(decim);  // cut-off, in cycles per two input samples
        const double sinc = x == 0 ? c : std::sin(3.14159265358979323846 * c * x) / (3.14159265358979323846 * x);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * (double(i) + 0.5) / double(taps));
        antiAlias[i] = float(sinc * hann);
        sum += antiAlias[i];
    }
    for (float& h : antiAlias)
        h = float(h / sum);
    inputHistory.assign(taps - 1, 0.0f);
    decimPhase = decim - 1;
    analysed = 0;
    rateStart = samplesSeen;
    const size_t hop = std::max<size_t>(4, sampleRate / 100);
    // 40 ms of signal per analysis, enough to resolve the harmonics of low voices,
    // padded with zeros to a power of two for the transform.
    const size_t length = std::max<size_t>(2 * hop, sampleRate / 25);
    const size_t size = PowerOfTwoAtLeast(length);
    fft = std::make_unique<RealFft>(size);
    window = HannWindow(length);
    windowed.assign(size, 0.0f);
    power.assign(size / 2 + 1, 0.0f);
    double sumSquares = 0;
    for (float w : window)
        sumSquares += double(w) * w;
    // Parseval for a windowed real frame: one-sided bins, so twice the sum.
    powerScale = float(2.0 / (double(size) * sumSquares));
    framer.Reset(length, hop);

    const double binHz = double(sampleRate) / double(size);
    auto bin = [&](double hz) {
        return std::min<size_t>(size / 2 + 1, static_cast<size_t>(std::lround(hz / binHz)));
    };
    lowFirst = std::max<size_t>(1, bin(60));
    bassLast = std::max(lowFirst + 1, bin(400));
    lowLast = std::max(lowFirst + 1, bin(std::min(2000.0, sampleRate / 2.0)));
    allFirst = lowFirst;
    allLast = size / 2 + 1;
    octaves.clear();
    for (double lo = 125; lo < 4000 && lo * 2 <= sampleRate / 2.0; lo *= 2) {
        Band b{bin(lo), bin(lo * 2)};
        if (b.last >= b.first + 3)
            octaves.push_back(b);
    }

    // The periodicity works at about 8 kHz: enough for the lower partials that carry
    // the pitch of voices and notes, and cheap.
    decimation = std::max<size_t>(1, size_t(std::lround(sampleRate / 8000.0)));
    reduced.assign(length / decimation, 0.0f);
    reducedEnergy.assign(reduced.size() + 1, 0.0);
    const double reducedRate = double(sampleRate) / double(decimation);
    recentLength = std::max<size_t>(4, size_t(reducedRate / 50));
    lagFirst = std::max<size_t>(2, size_t(std::lround(reducedRate * 0.002)));
    lagLast = std::min(reduced.size() - recentLength, size_t(std::lround(reducedRate * 0.016)) + 1);
    lagLast = std::max(lagLast, lagFirst);

    for (History& h : history) {
        h.power.assign(lowLast - lowFirst, 0.0f);
        h.log.assign(lowLast - lowFirst, 0.0f);
    }
    logLast = lowLast;
    for (const Band& b : octaves)
        logLast = std::max(logLast, b.last);
    logPower.assign(size / 2 + 1, 0.0f);
    historyNext = 0;
    historyFill = 0;
    for (double& b : blockPower)
        b = 0;
    blockNext = 0;
    for (float& e : envelopeDb)
        e = -120;
    envelopeNext = 0;
    risePending = false;
    riseSample = ~uint64_t(0);
    lastRiseSharp = false;
    floorDb = thresholdDb - kAboveFloorDb;
    smoothed = 0;
    irregularAverage = 0;
    candidateRun = 0;
    climbingRun = 0;
    std::fill(std::begin(runPeriodicity), std::end(runPeriodicity), 0.0f);
    runPeriodicityNext = 0;
    std::fill(std::begin(recentFlatness), std::end(recentFlatness), 0.0f);
    recentFlatnessNext = 0;
    quietRun = 0;
    inhibit = 0;
    blowing = false;
    tonalDb = -120;
    clearOfFloorSince = ~uint64_t(0);
    framesSeen = 0;
    blowPeakDb = -120;
    lastTonalSample = 0;
    lastPeriodicSample = 0;
    lastTonalDb = -120;
    rearmed = true;
    sinceEndLowDb = -120;
    last = Measures{};
}

bool BlowDetector::Analyse(const int16_t* samples, size_t count) {
    startedThisStep = false;
    stepLevelDb = -120;
    reducedInput.clear();
    // The input after the last taps - 1 samples of the one before, then one output
    // for every decim-th input sample.
    const size_t taps = antiAlias.size();
    const size_t keep = taps - 1;
    inputHistory.resize(keep + count);
    for (size_t i = 0; i < count; ++i)
        inputHistory[keep + i] = samples[i] * (1.0f / 32768.0f);
    size_t pos = decimPhase;  // input samples to skip before the next output
    for (; pos < count; pos += decim) {
        const float* h = inputHistory.data() + pos;  // the taps samples ending at pos
        float y0 = 0, y1 = 0, y2 = 0, y3 = 0;
        size_t k = 0;
        for (; k + 4 <= taps; k += 4) {
            y0 += antiAlias[k] * h[k];
            y1 += antiAlias[k + 1] * h[k + 1];
            y2 += antiAlias[k + 2] * h[k + 2];
            y3 += antiAlias[k + 3] * h[k + 3];
        }
        for (; k < taps; ++k)
            y0 += antiAlias[k] * h[k];
        reducedInput.push_back((y0 + y1) + (y2 + y3));
    }
    decimPhase = pos - count;
    std::copy(inputHistory.end() - static_cast<std::ptrdiff_t>(keep), inputHistory.end(), inputHistory.begin());
    inputHistory.resize(keep);
    if (!reducedInput.empty())
        framer.Push(reducedInput.data(), reducedInput.size(), analysed,
                    [&](const float* frame, uint64_t end) { OnFrame(frame, end); });
    analysed += reducedInput.size();
    return blowing || startedThisStep;
}

// Compares each low-band bin with the same bin two frames (20 ms) back, after taking
// out the change of the overall level; louder bins count more. Works on the natural
// logarithms in logPower.
float BlowDetector::Irregularity() {
    History& then = history[historyNext];
    const size_t bins = lowLast - lowFirst;
    float result = 0;
    if (historyFill == kHistory) {
        double wSum = 0, dSum = 0;
        for (size_t i = 0; i < bins; ++i) {
            const double w = double(power[lowFirst + i]) + then.power[i];
            wSum += w;
            dSum += w * (logPower[lowFirst + i] - then.log[i]);
        }
        if (wSum > 0) {
            const double mean = dSum / wSum;
            double dev = 0;
            for (size_t i = 0; i < bins; ++i) {
                const double w = double(power[lowFirst + i]) + then.power[i];
                dev += w * std::fabs(logPower[lowFirst + i] - then.log[i] - mean);
            }
            // In dB: 10 / ln 10 per natural-log unit of power.
            result = float(4.342944819 * dev / wSum);
        }
    }
    std::copy(power.begin() + long(lowFirst), power.begin() + long(lowLast), then.power.begin());
    std::copy(logPower.begin() + long(lowFirst), logPower.begin() + long(lowLast), then.log.begin());
    historyNext = (historyNext + 1) % kHistory;
    historyFill = std::min(historyFill + 1, kHistory);
    return result;
}

// Follows the level of the last 10 ms, every 2.5 ms (over a whole 10 ms so that the
// waveform of low notes does not make it flicker). A climb of 9 dB within 10 ms from a
// level that was not climbing itself starts a rise; the rise is sharp when the highest
// level of its first 10 ms is within 2 dB of the highest of the 10 ms after. A
// plucked note is at its peak at once, a blow is still building up.
bool BlowDetector::SharpAttack(const float* frame, uint64_t endSample) {
    const size_t n = framer.Size();
    const size_t hop = framer.Hop();
    const size_t block = std::max<size_t>(1, hop / 4);
    bool sharp = false;
    for (size_t start = n - hop; start + block <= n; start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i)
            sum += double(frame[i]) * frame[i];
        blockPower[blockNext] = sum / double(block);
        blockNext = (blockNext + 1) % kBlocks;
        double recent = 0;
        for (size_t k = 1; k <= 4; ++k)
            recent += blockPower[(blockNext + kBlocks - k) % kBlocks];
        const float db = ToDb(recent / 4.0);
        const float tenMsAgo = envelopeDb[(envelopeNext + kEnvelope - 4) % kEnvelope];
        const float twentyMsAgo = envelopeDb[envelopeNext];
        envelopeDb[envelopeNext] = db;
        envelopeNext = (envelopeNext + 1) % kEnvelope;

        if (risePending) {
            ++riseBlocks;
            if (riseBlocks <= 4)
                riseEarlyDb = std::max(riseEarlyDb, db);
            else
                risePeakDb = std::max(risePeakDb, db);
            if (riseBlocks >= 8) {
                risePending = false;
                sharp = riseEarlyDb >= risePeakDb - kSharpWithinDb;
                lastRiseSharp = sharp;
            }
        } else if (db >= tenMsAgo + kRiseDb && db >= std::max(thresholdDb, floorDb + kAboveFloorDb) - 10.0f && tenMsAgo <= twentyMsAgo + 3.0f) {
            // A climb soon after a soft rise is the same sound still building up.
            const uint64_t at = endSample - std::min<uint64_t>(endSample, n - start);
            const bool continues = riseSample != ~uint64_t(0) && !lastRiseSharp &&
                                   at - riseSample <= uint64_t(analysisRate) / 20;
            if (!continues) {
                risePending = true;
                riseBlocks = 0;
                riseSample = at;
                riseEarlyDb = db;
                risePeakDb = -120;
            }
        }
    }
    return sharp;
}

// How periodic the newest 20 ms are: the highest normalised correlation with the
// signal 2 to 16 ms (pitches of 62 to 500 Hz) earlier. Voiced speech and notes, even
// in their first frames, repeat themselves; the noise of a blow does not, from its
// first moment.
float BlowDetector::Periodicity(const float* frame) {
    const size_t n = framer.Size();
    const size_t m = reduced.size();
    const size_t offset = n - m * decimation;
    const float scale = 1.0f / float(decimation);
    // A first difference whitens the reduced signal: the noise of a blow, most of it
    // low, would otherwise correlate with itself over the shorter lags.
    reducedEnergy[0] = 0;
    float previous = 0;
    for (size_t j = 0; j < m; ++j) {
        const float* p = frame + offset + j * decimation;
        float sum = 0;
        for (size_t i = 0; i < decimation; ++i)
            sum += p[i];
        sum *= scale;
        reduced[j] = sum - kEmphasis * previous;
        previous = sum;
        reducedEnergy[j + 1] = reducedEnergy[j] + double(reduced[j]) * reduced[j];
    }
    const size_t recentFirst = m - recentLength;
    const double recentEnergy = reducedEnergy[m] - reducedEnergy[recentFirst];
    if (recentEnergy <= 1e-12)
        return 0.0f;
    const float* recent = reduced.data() + recentFirst;
    float best = 0;
    for (size_t lag = lagFirst; lag < lagLast; ++lag) {
        const float* earlier = recent - lag;
        float dot = 0;
        for (size_t i = 0; i < recentLength; ++i)
            dot += recent[i] * earlier[i];
        const double earlierEnergy = reducedEnergy[m - lag] - reducedEnergy[recentFirst - lag];
        if (dot <= 0 || earlierEnergy <= 1e-12)
            continue;
        best = std::max(best, float(double(dot) / std::sqrt(recentEnergy * earlierEnergy)));
    }
    return best;
}

void BlowDetector::OnFrame(const float* frame, uint64_t endSample) {
    const size_t n = framer.Size();
    for (size_t i = 0; i < n; ++i)
        windowed[i] = frame[i] * window[i];
    fft->PowerSpectrum(windowed.data(), power.data());

    double low = 0, all = 0, bass = 0;
    for (size_t k = lowFirst; k < bassLast; ++k)
        bass += power[k];
    for (size_t k = lowFirst; k < lowLast; ++k)
        low += power[k];
    for (size_t k = allFirst; k < allLast; ++k)
        all += power[k];
    // Flatness inside each octave (geometric over arithmetic mean), weighted by the
    // octave's energy: the spectrum's overall tilt does not count, its peaks do.
    for (size_t k = lowFirst; k < logLast; ++k)
        logPower[k] = std::log(power[k] + 1e-12f);
    double flatSum = 0, flatWeight = 0;
    for (const Band& b : octaves) {
        double sum = 0, logSum = 0;
        for (size_t k = b.first; k < b.last; ++k) {
            sum += double(power[k]) + 1e-12;
            logSum += logPower[k];
        }
        const double count = double(b.last - b.first);
        const double flat = std::exp(logSum / count) / (sum / count);
        flatSum += flat * sum;
        flatWeight += sum;
    }

    Measures m;
    m.levelDb = ToDb(low * powerScale);
    m.flatness = flatWeight > 0 ? float(flatSum / flatWeight) : 0.0f;
    m.lowShare = all > 0 ? float(low / all) : 0.0f;
    m.bassDb = low > bass ? ToDb(bass) - ToDb(low - bass) : 40.0f;
    irregularAverage += (Irregularity() - irregularAverage) / 3.0f;
    m.irregularity = irregularAverage;
    m.sharpAttack = SharpAttack(frame, endSample);
    // A rise that began well after a noise-like run had begun, within it, is a swing
    // of that sound's level, not the attack of a new one: it neither holds the run
    // back nor ends it.
    const bool runOpen = !blowing && candidateRun + climbingRun > 0;
    const bool riseWithinRun = runOpen && riseSample != ~uint64_t(0) && riseSample >= runStartSample + framer.Hop();
    if (m.sharpAttack && !riseWithinRun) {
        // Frames since the attack counted towards a blow by mistake.
        inhibit = kFramesAfterAttack;
        if (!blowing) {
            candidateRun = 0;
            climbingRun = 0;
        }
    }

    // The background floor follows a falling level quickly and a rising one slowly,
    // 3 dB a second between blows and 0.5 dB a second during one: a steady noise is
    // learnt within seconds and stops counting as a blow, a held blow is not learnt.
    // While the detector settles, the floor is the quietest level so far, so a steady
    // room noise is known from the start.
    const bool settling = endSample < uint64_t(analysisRate) / 5;
    // The first windows reach back before the stream, into the silence the framer
    // starts with: too quiet for the room.
    const bool partial = endSample < n;
    if (settling && partial)
        floorDb = m.levelDb;
    else if (settling)
        floorDb = endSample < n + framer.Hop() ? m.levelDb : std::min(floorDb, m.levelDb);
    else if (m.levelDb < floorDb)
        floorDb = std::max(m.levelDb, floorDb - 3.0f);
    else
        floorDb = std::min(m.levelDb, floorDb + (blowing ? 0.005f : 0.03f));
    ++framesSeen;
    m.floorDb = floorDb;

    const float onDb = std::max(thresholdDb, floorDb + kBlowAboveFloorDb);
    // Voices and instruments: frames with clear spectral peaks (a low flatness) well
    // above the floor. Their loudest recent level sets the bar for a blow, falling
    // slowly after they stop, and for a moment after one no blow starts unless it is
    // much louder: the breathy and hissed sounds of speech lie between its voiced
    // ones and are softer than its vowels, and the noise of a strum follows it.
    const uint64_t frameEnd = endSample;
    tonalDb = std::max(-120.0f, tonalDb - kTonalFallDb);
    if (m.flatness < kTonalFlatness && m.levelDb >= floorDb + kAboveFloorDb) {
        tonalDb = std::max(tonalDb, m.levelDb);
        lastTonalSample = frameEnd;
        lastTonalDb = m.levelDb;
    }
    const bool afterTonal = frameEnd - lastTonalSample < uint64_t(analysisRate) / 3 && lastTonalDb >= m.levelDb - kAfterTonalDb;
    // While a rise is being timed no blow starts: it may be the attack of a note.
    // For its first 200 ms the detector only learns the room and the sound around.
    m.candidate = !settling && m.levelDb >= onDb && m.flatness >= kFlatnessOn && m.lowShare >= kLowShareOn &&
                  m.irregularity >= kIrregularOn && m.bassDb >= bassDb && inhibit == 0 &&
                  (blowing || (m.levelDb >= tonalDb - kBelowTonalDb && !afterTonal));
    const bool mayStart = !risePending || riseWithinRun;
    // Frames that may start a blow need it, and so do the sounds around them that are
    // not tonal already: a periodic one tells of notes still ringing. One such frame
    // in 100 ms is enough to know it, and within a quarter of a second of a tonal frame
    // (voices, mostly) notes are known to be around anyway.
    const bool periodicLately = lastPeriodicSample != 0 && frameEnd - lastPeriodicSample < uint64_t(analysisRate) / 10;
    const bool tonalLately = lastTonalDb > -120.0f && frameEnd - lastTonalSample < uint64_t(analysisRate) / 4;
    if (!blowing && (m.candidate || (m.levelDb >= floorDb + kAboveFloorDb && m.flatness >= kTonalFlatness &&
                                     !periodicLately && !tonalLately)))
        m.periodicity = Periodicity(frame);
    // A ringing chord's partials have faded into a spectrum that is no longer clearly
    // peaked, but its waveform still repeats itself: it counts as notes heard.
    if (m.periodicity >= kPeriodicContext && m.levelDb >= floorDb + kAboveFloorDb && !m.candidate)
        lastPeriodicSample = frameEnd;
    // A blow holds while it stays within 20 dB of its loudest and keeps its character.
    if (blowing)
        blowPeakDb = std::max(blowPeakDb, m.levelDb);
    const bool holds = m.levelDb >= std::max(onDb - 3.0f, blowPeakDb - kHoldRangeDb) && m.flatness >= kFlatnessHold &&
                       m.lowShare >= kLowShareOn * 0.8f && m.irregularity >= kIrregularHold;
    if (inhibit > 0)
        --inhibit;
    recentFlatness[recentFlatnessNext] = m.flatness;
    recentFlatnessNext = (recentFlatnessNext + 1) % kFlatnessFrames;
    float flatMean = 0;
    for (float f : recentFlatness)
        flatMean += f / float(kFlatnessFrames);
    last = m;
    stepLevelDb = std::max(stepLevelDb, m.levelDb);

    const float twoBack = levelTwoFramesAgo;
    levelTwoFramesAgo = levelOneFrameAgo;
    levelOneFrameAgo = m.levelDb;
    const uint64_t hop = framer.Hop();
    const uint64_t frameStart = endSample >= hop ? endSample - hop : 0;
    // Where the level last rose clear of the floor: a blow that swells up began there.
    if (m.levelDb < floorDb + kClearOfFloorDb)
        clearOfFloorSince = ~uint64_t(0);
    else if (clearOfFloorSince == ~uint64_t(0))
        clearOfFloorSince = frameStart;
    if (!blowing) {
        // While the level still climbs steeply the sound is starting and any sound
        // looks noise-like; such frames wait rather than count.
        const bool climbing = m.levelDb - twoBack >= kClimbDb;
        if (m.candidate) {
            if (candidateRun == 0 && climbingRun == 0) {
                runStartSample = frameStart;
                std::fill(std::begin(runPeriodicity), std::end(runPeriodicity), 0.0f);
            }
            runPeriodicity[runPeriodicityNext] = m.periodicity;
            runPeriodicityNext = (runPeriodicityNext + 1) % kPeriodicityFrames;
        }
        const float periodicity = *std::max_element(std::begin(runPeriodicity), std::end(runPeriodicity));
        bool startNow = false;
        if (m.candidate && climbing) {
            ++climbingRun;
        } else if (m.candidate) {
            // A run that stayed noise-like through a climb of its own (a blow building
            // up) needs a single steady frame more; other sounds lose their
            // noise-likeness once their start has passed.
            const int needed = climbingRun >= kClimbFrames ? 1 : kFramesToStart;
            startNow = ++candidateRun >= needed;
        }
        // A run without periodicity in its last three frames is no voice and no note:
        // it need not wait for the level to settle. One that shows it clearly is one,
        // however noise-like its spectrum looks.
        if (m.candidate && candidateRun + climbingRun >= kFramesToStart && periodicity < kAperiodic)
            startNow = true;
        // After a blow has ended, its fading tail starts no new one: the level must
        // first fall below the bar or rise again by 6 dB.
        if (!rearmed) {
            sinceEndLowDb = std::min(sinceEndLowDb, m.levelDb);
            if (m.levelDb < onDb || m.levelDb >= sinceEndLowDb + kRearmDb)
                rearmed = true;
        }
        if (m.candidate) {
            // Amid voices and notes a run must last longer: a strum stays broadband for
            // its first few frames and only then shows its partials.
            const bool amidTones = (lastTonalDb > -120.0f && frameEnd - lastTonalSample < uint64_t(analysisRate) / 2) ||
                                   (lastPeriodicSample != 0 && frameEnd - lastPeriodicSample < uint64_t(analysisRate) / 2);
            const bool longEnough = !amidTones || candidateRun + climbingRun >= kFramesToStart + kFramesAmidTones;
            // Where voices or notes were heard in the last seconds, the noise-likeness
            // must hold through the last four frames, whatever they were, not only in
            // the run's frames: the hissed and breathy sounds around a vowel's onset
            // are noise-like only now and then. (Elsewhere a blow need not wait for
            // it: the flatness of a single frame of noise swings widely.)
            const bool amongVoices = lastTonalDb > -120.0f && frameEnd - lastTonalSample < uint64_t(analysisRate) * 3;
            const bool flatThrough = !amongVoices || flatMean >= runFlatness;
            if (startNow && longEnough && flatThrough && mayStart && rearmed && periodicity < kPeriodic) {
                blowing = true;
                blowPeakDb = m.levelDb;
                startedThisStep = true;
                toggle = !toggle;
                quietRun = 0;
                // A blow that began with a rise of the level began there, also when the
                // rise held it back.
                uint64_t start = runStartSample;
                if (riseSample <= start && start - riseSample <= uint64_t(analysisRate) / 8)
                    start = riseSample;
                if (clearOfFloorSince < start && start - clearOfFloorSince <= uint64_t(analysisRate) * 3 / 10)
                    start = clearOfFloorSince;
                current = DetectedEvent{TimeAt(start), 0, 0};
            }
        } else {
            candidateRun = 0;
            climbingRun = 0;
        }
    } else if (holds) {
        quietRun = 0;
    } else if (++quietRun >= kFramesToEnd) {
        blowing = false;
        rearmed = false;
        sinceEndLowDb = m.levelDb;
        candidateRun = 0;
        climbingRun = 0;
        // The blow ended where the quiet frames began.
        const uint64_t quietStart = endSample - std::min<uint64_t>(endSample, uint64_t(kFramesToEnd) * hop);
        current.end = TimeAt(quietStart);
        LogEvent(current);
    }

    // The frame value: how far the level is above the threshold, over 30 dB, while a
    // blow lasts; smoothed with a fast rise and a slower fall.
    const float target = blowing ? std::clamp((m.levelDb - onDb) / kRangeDb + 0.1f, 0.0f, 1.0f) : 0.0f;
    const float k = target > smoothed ? 0.5f : 0.3f;
    smoothed += k * (target - smoothed);
    if (target == 0.0f && smoothed < 0.005f)
        smoothed = 0.0f;
    if (blowing)
        current.peak = std::max(current.peak, smoothed);
    AddFrameValue(smoothed);
}

void BlowDetector::Flush() {
    if (blowing) {
        current.end = SecondsAt(samplesSeen);
        LogEvent(current);
        blowing = false;
        candidateRun = 0;
        climbingRun = 0;
    }
}

} // namespace ade
