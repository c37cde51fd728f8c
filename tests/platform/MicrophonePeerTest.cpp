// The microphone path played for real. SDL's disk audio driver is the capture device
// (it reads raw samples from a file at real-time pace, in the format asked for), so a
// recording of snaps and blows from the sound corpus takes the road a performer's
// sound takes: SDL capture, the harvester thread, the detectors, the sensor units of a
// snap pad and a blow control on the canvas, their multi senders, and MIDI, first to a
// backend that notes when each message leaves, then to jack_midi_dump through a private
// JACK server. What arrives is compared with what the detectors find in the same
// samples offline, and the delay from each labelled sound to its MIDI message is
// measured and printed.
#include "control/ControlUnit.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/Alert.h"
#include "platform/AudioCapture.h"
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "platform/ade/ADE.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/JackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef ZUNO_SOUND_CORPUS_DIR
#error "ZUNO_SOUND_CORPUS_DIR must name the sound corpus"
#endif

using namespace ZunoCtrl;
using Clock = std::chrono::steady_clock;

namespace {

namespace fs = std::filesystem;

// --- Sounds ------------------------------------------------------------------------

struct Label {
    double start;
    double end;
};

std::vector<Label> ReadLabels(const std::string& path, double from, double shift) {
    std::vector<Label> labels;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Label l{};
        if (fields >> l.start >> l.end && l.start >= from)
            labels.push_back({l.start - from + shift, l.end - from + shift});
    }
    return labels;
}

std::vector<int16_t> Slice(const zuno::WavAudio& audio, double from, double to) {
    const size_t a = std::min(audio.samples.size(), size_t(from * audio.sampleRate));
    const size_t b = std::min(audio.samples.size(), size_t(to * audio.sampleRate));
    return std::vector<int16_t>(audio.samples.begin() + std::ptrdiff_t(a), audio.samples.begin() + std::ptrdiff_t(b));
}

// The recording the tests play: the corpus's snaps (the first 8 s: six snaps and
// claps) followed by its blows (from 0.8 s: four blows), 16.8 s at 48 kHz.
struct Recording {
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    std::vector<Label> snaps;
    std::vector<Label> blows;
};

constexpr double kSnapPart = 8.0;
constexpr double kBlowsFrom = 0.8;
constexpr double kBlowPart = 8.8;

Recording SnapsThenBlows() {
    const std::string dir = std::string(ZUNO_SOUND_CORPUS_DIR) + "/mic/";
    zuno::WavAudio snaps, blows;
    std::string error;
    EXPECT_TRUE(zuno::ReadWavFile(dir + "snaps.wav", snaps, &error)) << error;
    EXPECT_TRUE(zuno::ReadWavFile(dir + "blows.wav", blows, &error)) << error;
    EXPECT_EQ(snaps.sampleRate, blows.sampleRate);
    Recording r;
    r.rate = snaps.sampleRate;
    r.samples = Slice(snaps, 0, kSnapPart);
    const std::vector<int16_t> b = Slice(blows, kBlowsFrom, kBlowsFrom + kBlowPart);
    r.samples.insert(r.samples.end(), b.begin(), b.end());
    r.snaps = ReadLabels(dir + "snaps.txt", 0, 0);
    r.snaps.erase(std::remove_if(r.snaps.begin(), r.snaps.end(), [](const Label& l) { return l.start >= kSnapPart; }),
                  r.snaps.end());
    r.blows = ReadLabels(dir + "blows.txt", kBlowsFrom, kSnapPart);
    return r;
}

// The first `seconds` of the corpus's snaps at another sample rate (sox, no dither).
Recording SnapsAt(uint32_t rate, double seconds, const fs::path& dir) {
    const std::string in = std::string(ZUNO_SOUND_CORPUS_DIR) + "/mic/snaps.wav";
    const std::string out = (dir / ("snaps-" + std::to_string(rate) + ".wav")).string();
    const std::string command = "sox -D '" + in + "' -r " + std::to_string(rate) + " '" + out + "' trim 0 " +
                                std::to_string(seconds) + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    zuno::WavAudio audio;
    std::string error;
    EXPECT_TRUE(zuno::ReadWavFile(out, audio, &error)) << error;
    Recording r;
    r.rate = audio.sampleRate;
    r.samples = std::move(audio.samples);
    r.snaps = ReadLabels(std::string(ZUNO_SOUND_CORPUS_DIR) + "/mic/snaps.txt", 0, 0);
    r.snaps.erase(std::remove_if(r.snaps.begin(), r.snaps.end(),
                                 [&](const Label& l) { return l.start >= seconds - 0.2; }),
                  r.snaps.end());
    return r;
}

// What the detectors make of the samples offline, in the 10 ms buffers the capture
// hands over: the end time of each buffer whose trigger rose (snap) and the runs of
// non-zero blow intensity that a continuous control turns into values (start, end).
struct Offline {
    std::vector<double> snapTriggers;
    std::vector<Label> blowRuns;
};

Offline Detect(const std::vector<int16_t>& samples, uint32_t rate) {
    Offline result;
    ADE_Handle snap = nullptr, blow = nullptr;
    ADE_Init(&snap, ADE_FLAG_SNAP, int(rate), 50.0f);
    ADE_Init(&blow, ADE_FLAG_BLOW, int(rate), 50.0f);
    const size_t step = rate / 100;
    bool triggered = false;
    int lastBlowValue = 0;
    double runStart = 0;
    for (size_t pos = 0; pos + step <= samples.size(); pos += step) {
        ADE_ZUNO_Input_Int_S in{};
        in.sensorType = zuno::AudioInput;
        in.word0 = uint32_t(step);
        in.word1 = uint64_t(reinterpret_cast<uintptr_t>(samples.data() + pos));
        in.word2 = rate;
        const double end = double(pos + step) / rate;
        ADE_Step(snap, ADE_FLAG_SNAP, &in);
        const ADE_ZUNO_Output_Int_S* s = ADE_GetOutBuff(snap, ADE_FLAG_SNAP);
        if (s->triggerFlag && !triggered)
            result.snapTriggers.push_back(end);
        triggered = s->triggerFlag != 0;
        ADE_Step(blow, ADE_FLAG_BLOW, &in);
        const ADE_ZUNO_Output_Int_S* b = ADE_GetOutBuff(blow, ADE_FLAG_BLOW);
        for (uint32_t i = 0; i < b->frameValueCount; ++i) {
            // As the unit maps it onto 0..127.
            const int value = int(std::clamp(b->frameValues[i], 0.0f, 1.0f) * 127.0f);
            if (value > 0 && lastBlowValue == 0)
                runStart = end;
            if (value == 0 && lastBlowValue > 0)
                result.blowRuns.push_back({runStart, end});
            lastBlowValue = value;
        }
    }
    if (lastBlowValue > 0)
        result.blowRuns.push_back({runStart, double(samples.size()) / rate});
    ADE_Release(snap, ADE_FLAG_SNAP);
    ADE_Release(blow, ADE_FLAG_BLOW);
    return result;
}

// --- The capture device --------------------------------------------------------------

// SDL's disk driver reading `samples` (raw, native 16-bit mono) as its capture device,
// for the audio subsystem brought up while this lives.
class DiskCaptureDevice {
public:
    DiskCaptureDevice(const fs::path& dir, const std::vector<int16_t>& samples) {
        path = (dir / "capture.raw").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
        const char* old = std::getenv("SDL_AUDIODRIVER");
        oldDriver = old ? old : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    }
    ~DiskCaptureDevice() {
        if (oldDriver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILEIN");
    }

private:
    std::string path;
    std::string oldDriver;
};

// A harvester listener that notes when each audio buffer arrives. From the buffers'
// positions in the stream it finds when the stream's first sample was at the
// microphone: a sample cannot arrive before it was recorded, so the earliest
// arrival less its position bounds that moment from above, and a sound at position p
// was at the microphone p later. Delays measured from there include the device's own
// buffering, as a performer hears it.
class StreamClock : public zuno::HarvesterListener {
public:
    void OnHarvesterBufferReady(std::vector<zuno::SensorData*>* buffers) override {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        for (zuno::SensorData* d : *buffers) {
            if (d->type != zuno::AudioInput || d->word2 == 0)
                continue;
            rate = d->word2;
            sizes.push_back(d->word0);
            sequences.push_back(d->word4);
            // Buffers are 10 ms each: the sequence number gives the position.
            const double end = double(uint64_t(d->word4) * d->word0 + d->word0) / rate;
            ends.push_back(end);
            arrivals.push_back(now);
            heardUpTo = std::max(heardUpTo, end);
        }
    }
    void Init(int a, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        initRate = a;
    }
    void Release() override {}

    // Seconds of the stream delivered so far.
    double HeardUpTo() {
        std::lock_guard<std::mutex> lock(mutex);
        return heardUpTo;
    }
    // The moment (as Clock) a position of the stream, in seconds, was at the
    // microphone: from the buffers within 0.1 s of it, as a device's pace may differ
    // from the clock's over a long recording (the disk device's falls about 2 %
    // behind: it waits 10 ms and then reads each buffer).
    Clock::time_point At(double seconds) {
        std::lock_guard<std::mutex> lock(mutex);
        bool found = false;
        Clock::time_point start;
        constexpr double kNear = 0.1;
        const bool anyNear =
            std::any_of(ends.begin(), ends.end(), [&](double e) { return std::abs(e - seconds) <= kNear; });
        for (size_t i = 0; i < ends.size(); ++i) {
            if (anyNear && std::abs(ends[i] - seconds) > kNear)
                continue;
            const Clock::time_point s =
                arrivals[i] - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ends[i]));
            if (!found || s < start)
                start = s;
            found = true;
        }
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // How far off the clock may place a moment: it knows the stream only from when
    // its buffers arrived, and on a busy machine every buffer near a moment can be
    // handed over up to one buffer (10 ms) late.
    static constexpr double kError = 0.01;
    // The position of the stream that was at the microphone at t.
    double PositionOf(Clock::time_point t) {
        // Two rounds: a first guess from the whole stream's start, then the local clock.
        double guess = 0;
        for (int round = 0; round < 2; ++round)
            guess += std::chrono::duration<double>(t - At(guess)).count();
        return guess;
    }

    std::mutex mutex;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> sequences;
    uint32_t rate = 0;
    int initRate = -1;

private:
    std::vector<double> ends;
    std::vector<Clock::time_point> arrivals;
    double heardUpTo = 0;
};

// --- MIDI ----------------------------------------------------------------------------

// One MIDI message as it left (or arrived), with the moment.
struct TimedMessage {
    Clock::time_point at;
    std::vector<int> bytes;
};

// A MIDI backend with one output that keeps every message with the moment it was sent.
class TimedMidiBackend : public Zuno::MidiBackend {
public:
    std::vector<std::string> ListOutputs() override { return {"Timed Output"}; }
    std::unique_ptr<Zuno::MidiPort> OpenOutput(int index) override {
        if (index != 0)
            return nullptr;
        return std::make_unique<Port>(*this);
    }
    std::vector<TimedMessage> Messages() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

private:
    class Port : public Zuno::MidiPort {
    public:
        explicit Port(TimedMidiBackend& owner) : owner(owner) {}
        bool Send(const uint8_t* bytes, size_t size) override {
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.messages.push_back({now, std::vector<int>(bytes, bytes + size)});
            return true;
        }

    private:
        TimedMidiBackend& owner;
    };

    std::mutex mutex;
    std::vector<TimedMessage> messages;
};

// jack_midi_dump, its lines stamped as they arrive (its output is line buffered).
class TimedMidiDump {
public:
    TimedMidiDump()
        : process(std::vector<std::string>{"stdbuf", "-oL", "jack_midi_dump"},
                  testsupport::ChildProcess::Output::Capture),
          reader([this] { Read(); }) {}
    ~TimedMidiDump() { Stop(); }
    void Stop() {
        if (stopping.exchange(true))
            return;
        reader.join();
        process.Stop();
    }
    std::vector<TimedMessage> Messages() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

private:
    void Read() {
        std::string text;
        size_t parsed = 0;
        while (!stopping.load()) {
            process.ReadInto(text, std::chrono::milliseconds(2));
            const Clock::time_point now = Clock::now();
            size_t nl;
            while ((nl = text.find('\n', parsed)) != std::string::npos) {
                const std::vector<std::vector<int>> events = testsupport::ParseMidiDump(text.substr(parsed, nl - parsed));
                parsed = nl + 1;
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto& e : events)
                    messages.push_back({now, e});
            }
        }
    }

    testsupport::ChildProcess process;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<TimedMessage> messages;
    std::thread reader;
};

// The moments a channel's note went on (velocity above 0).
std::vector<Clock::time_point> NoteOns(const std::vector<TimedMessage>& messages, int channel) {
    std::vector<Clock::time_point> ons;
    for (const TimedMessage& m : messages)
        if (m.bytes.size() == 3 && m.bytes[0] == (0x90 | channel) && m.bytes[2] > 0)
            ons.push_back(m.at);
    return ons;
}

// The runs of non-zero values of a channel's controller: when each run began and ended.
std::vector<std::pair<Clock::time_point, Clock::time_point>> ControllerRuns(const std::vector<TimedMessage>& messages,
                                                                            int channel, int controller) {
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    int last = 0;
    for (const TimedMessage& m : messages) {
        if (m.bytes.size() != 3 || m.bytes[0] != (0xB0 | channel) || m.bytes[1] != controller)
            continue;
        const int value = m.bytes[2];
        if (value > 0 && last == 0)
            runs.push_back({m.at, m.at});
        if (value == 0 && last > 0)
            runs.back().second = m.at;
        last = value;
    }
    return runs;
}

struct Delays {
    std::vector<double> ms;
    std::string Summary() const {
        if (ms.empty())
            return "none";
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        char text[128];
        std::snprintf(text, sizeof text, "min %.1f ms, median %.1f ms, max %.1f ms (%zu)", s.front(), s[s.size() / 2],
                      s.back(), s.size());
        return text;
    }
};

// --- The canvas ------------------------------------------------------------------------

constexpr int kPadChannel = 0;
constexpr int kBlowChannel = 1;
constexpr int kBlowController = 7;
constexpr int kBlowPadChannel = 2;

class MicrophonePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zunoctrl-microphone-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("ZUNOCTRL_DATA_DIR", dir.c_str(), 1);
        zuno::SetAlertHandler([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(alertMutex);
            alerts.push_back(text);
        });
    }
    void TearDown() override {
        harness.reset();
        zeng::AutoreleasePool::getInstance()->clear();
        EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        Zuno::SetMidiBackend(nullptr);
        zuno::SetAlertHandler(nullptr);
        MainScene::gridUnity.clear();
        unsetenv("ZUNOCTRL_DATA_DIR");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void OpenEditor() {
        harness = std::make_unique<zeng::TestHarness>(1188, 668, 160, zeng::Size(1188, 668));
        zeng::Scene* scene = MainScene::createScene();
        harness->runScene(scene);
        main = dynamic_cast<MainScene*>(scene->getChildren().front());
        ASSERT_NE(main, nullptr);
        canvas = main->GetWorkingPanel();
        harness->advanceSeconds(0.3f);
    }

    // A control on the canvas driven by a sensor, sending on `output`.
    template <class T>
    T* Place(zeng::Vec2 topLeft, ControlUnit::Type type, int output, int channel) {
        T* item = ItemBase::CreateItem<T>();
        item->setPosition(topLeft);
        canvas->AddControl(item);
        if (type != ControlUnit::Type::Wire)
            item->ChangeControlUnit(type);
        MultiSender* sender = item->GetControlUnit()->GetSender();
        EXPECT_TRUE(sender->SetMidiOutIndex(output));
        sender->SetMidiChannel(channel);
        return item;
    }

    // Runs the interface (a frame every 20 ms) until the stream has been heard up to
    // `seconds`; false when it stalls for 5 s.
    bool PlayUntil(StreamClock& clock, double seconds) {
        double last = -1;
        Clock::time_point progress = Clock::now();
        while (clock.HeardUpTo() < seconds) {
            harness->advanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const double now = clock.HeardUpTo();
            if (now != last) {
                last = now;
                progress = Clock::now();
            } else if (Clock::now() - progress > std::chrono::seconds(5)) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::string> Alerts() {
        std::lock_guard<std::mutex> lock(alertMutex);
        return alerts;
    }

    // Plays the recording through the canvas and checks that every snap and blow
    // reached `heard` as the units sent it; prints the delays under `what`.
    void PlaySnapsAndBlows(int output, const std::function<std::vector<TimedMessage>()>& heard,
                           const std::string& what);

    fs::path dir;
    std::unique_ptr<zeng::TestHarness> harness;
    MainScene* main = nullptr;
    WorkingPanel* canvas = nullptr;
    std::mutex alertMutex;
    std::vector<std::string> alerts;
};

const zeng::Vec2 kPadAt(1008, 800);
const zeng::Vec2 kSliderAt(1008 + 160, 800);
const zeng::Vec2 kBlowPadAt(1008, 800 - 160);

void MicrophonePathTest::PlaySnapsAndBlows(int output, const std::function<std::vector<TimedMessage>()>& heard,
                                           const std::string& what) {
    const Recording recording = SnapsThenBlows();
    ASSERT_EQ(recording.snaps.size(), 6u);
    ASSERT_EQ(recording.blows.size(), 4u);
    const Offline offline = Detect(recording.samples, recording.rate);
    DiskCaptureDevice device(dir, recording.samples);
    auto microphone = std::make_shared<zuno::MicrophoneSource>();
    zuno::SetSensorSource(zuno::AudioInput, microphone);

    // Nothing listens: the device is closed. The clock listens first, so that it
    // notes each buffer before the units work on it.
    EXPECT_FALSE(microphone->IsOpen());
    StreamClock clock;
    zuno::theSensorAPI().AttachHarvesterListener(&clock, {zuno::AudioInput});
    EXPECT_TRUE(microphone->IsOpen());
    EXPECT_EQ(microphone->GrantedRate(), recording.rate);
    ItemPad* pad = Place<ItemPad>(kPadAt, ControlUnit::Type::Snap, output, kPadChannel);
    ItemSlider* slider = Place<ItemSlider>(kSliderAt, ControlUnit::Type::Blow, output, kBlowChannel);
    slider->GetControlUnit()->SetMidiMessageType(MidiMessageType::ControlChange);
    slider->GetControlUnit()->GetSender()->SetMidiControl(kBlowController);

    // A blow pad comes and goes while the snaps play: the device stays open, and
    // nothing is lost or heard twice.
    ASSERT_TRUE(PlayUntil(clock, 3.0));
    ItemPad* blowPad = Place<ItemPad>(kBlowPadAt, ControlUnit::Type::Blow, output, kBlowPadChannel);
    ASSERT_TRUE(PlayUntil(clock, 5.0));
    canvas->RemoveControl(blowPad);
    ASSERT_TRUE(PlayUntil(clock, double(recording.samples.size()) / recording.rate - 0.05));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last messages on their way
    EXPECT_EQ(microphone->OpenCount(), 1);

    // The last listener closes the device; a new blow control opens it again.
    zuno::theSensorAPI().DetachHarvesterListener(&clock);
    canvas->RemoveControl(slider);
    harness->advanceFrames(1);  // a control goes, and lets go of its unit, at the end of the frame
    EXPECT_TRUE(microphone->IsOpen()) << "the snap pad still listens";
    canvas->RemoveControl(pad);
    harness->advanceFrames(1);
    EXPECT_FALSE(microphone->IsOpen());
    ItemSlider* again = Place<ItemSlider>(kSliderAt, ControlUnit::Type::Blow, output, kBlowChannel);
    EXPECT_TRUE(microphone->IsOpen());
    EXPECT_EQ(microphone->OpenCount(), 2);
    canvas->RemoveControl(again);
    harness->advanceFrames(1);  // a control goes, and lets go of its unit, at the end of the frame
    EXPECT_FALSE(microphone->IsOpen());
    for (const std::string& alert : Alerts())
        ADD_FAILURE() << "told: " << alert;

    // Every buffer once, in order.
    {
        std::lock_guard<std::mutex> lock(clock.mutex);
        EXPECT_EQ(clock.initRate, int(recording.rate));
        ASSERT_FALSE(clock.sequences.empty());
        for (size_t i = 1; i < clock.sequences.size(); ++i)
            ASSERT_EQ(clock.sequences[i], clock.sequences[i - 1] + 1) << "buffer " << i;
        for (uint32_t size : clock.sizes)
            ASSERT_EQ(size, recording.rate / 100);
    }

    const std::vector<TimedMessage> messages = heard();
    // Snaps: the pad goes on once per trigger the detector gives, when the detector
    // gives it; every labelled snap is among them.
    const std::vector<Clock::time_point> ons = NoteOns(messages, kPadChannel);
    ASSERT_EQ(ons.size(), offline.snapTriggers.size()) << "pad note-ons against the detector's triggers";
    // The part of the delay after the detector: from the end of the buffer whose
    // analysis gave the trigger to the message.
    Delays pipeline;
    for (size_t i = 0; i < ons.size(); ++i)
        pipeline.ms.push_back(
            std::chrono::duration<double, std::milli>(ons[i] - clock.At(offline.snapTriggers[i])).count());
    // The units' detectors start a few buffers into the stream, so they may decide
    // a buffer or two apart from the offline run, which starts at its beginning.
    // Placing a message on the stream carries the clock's own error as well.
    constexpr double kDecisionSlack = 0.03;
    constexpr double kEarliest = kDecisionSlack + StreamClock::kError;
    for (size_t i = 0; i < ons.size(); ++i) {
        const double at = clock.PositionOf(ons[i]);
        EXPECT_GE(at, offline.snapTriggers[i] - kEarliest) << "snap " << i;
        EXPECT_LT(at, offline.snapTriggers[i] + 0.1) << "snap " << i;
    }
    Delays snapDelays;
    for (const Label& l : recording.snaps) {
        // Never before the sound itself.
        auto it = std::find_if(ons.begin(), ons.end(), [&](Clock::time_point t) {
            const double at = clock.PositionOf(t);
            return at >= l.start - 0.1 && at < l.start + 0.2;
        });
        ASSERT_NE(it, ons.end()) << "no note-on for the snap at " << l.start << " s";
        EXPECT_GE(clock.PositionOf(*it), l.start - StreamClock::kError)
            << "a note-on before the snap at " << l.start << " s";
        snapDelays.ms.push_back(std::chrono::duration<double, std::milli>(*it - clock.At(l.start)).count());
    }

    // Blows: the blow control's values rise from 0 once per run of the detector;
    // every labelled blow starts one.
    const auto runs = ControllerRuns(messages, kBlowChannel, kBlowController);
    std::vector<Label> heardRuns;
    for (const auto& [from, to] : runs)
        heardRuns.push_back({clock.PositionOf(from), clock.PositionOf(to)});
    // Runs before the blow control was placed cannot be heard.
    std::vector<Label> expectedRuns;
    for (const Label& r : offline.blowRuns)
        if (heardRuns.empty() || r.end > heardRuns.front().start - 0.5)
            expectedRuns.push_back(r);
    ASSERT_EQ(heardRuns.size(), expectedRuns.size()) << "blow runs against the detector's";
    for (size_t i = 0; i < heardRuns.size(); ++i) {
        // A run starts with the first value above 0; on a slowly swelling blow the
        // units' detector, whose frames fall elsewhere in the stream than the offline
        // run's, can pass that mark a few frames apart from it, either way.
        EXPECT_GE(heardRuns[i].start, expectedRuns[i].start - 0.1) << "blow run " << i;
        EXPECT_LT(heardRuns[i].start, expectedRuns[i].start + 0.1) << "blow run " << i;
    }
    Delays blowDelays;
    for (const Label& l : recording.blows) {
        auto it = std::find_if(heardRuns.begin(), heardRuns.end(),
                               [&](const Label& r) { return r.start >= l.start - 0.1 && r.start < l.start + 0.3; });
        ASSERT_NE(it, heardRuns.end()) << "no blow values for the blow at " << l.start << " s";
        EXPECT_GE(it->start, l.start - StreamClock::kError) << "blow values before the blow at " << l.start << " s";
        blowDelays.ms.push_back((it->start - l.start) * 1000.0);
    }
    std::printf("[ delays   ] %s, snap to pad note-on: %s\n", what.c_str(), snapDelays.Summary().c_str());
    std::printf("[ delays   ] %s, blow to first control value: %s\n", what.c_str(), blowDelays.Summary().c_str());
    std::printf("[ delays   ] %s, end of the triggering buffer to pad note-on: %s\n", what.c_str(),
                pipeline.Summary().c_str());
    RecordProperty("snap_delays", snapDelays.Summary());
    RecordProperty("blow_delays", blowDelays.Summary());
}

TEST_F(MicrophonePathTest, SnapsAndBlowsOnTheCanvasReachTheMidiOutput) {
    auto midi = std::make_shared<TimedMidiBackend>();
    Zuno::SetMidiBackend(midi);
    OpenEditor();
    PlaySnapsAndBlows(0, [&] { return midi->Messages(); }, "recording backend");
}

TEST_F(MicrophonePathTest, SnapsAndBlowsOnTheCanvasReachJackMidiDump) {
    testsupport::JackServer server;
    ASSERT_TRUE(server.Start()) << server.StartLog();
    Zuno::SetMidiBackend(nullptr);
    TimedMidiDump dump;
    int output = -1;
    // A client's port appears once the server has taken the client, which on a
    // busy machine can take seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && output < 0) {
        for (int i = 0; i < Zuno::MidiOutConnection::GetNumAvailableOutputs(); ++i)
            if (Zuno::MidiOutConnection::GetOutputName(i) == testsupport::MidiDump::InputPort)
                output = i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(output, 0) << "jack_midi_dump's input never appeared among the outputs";
    OpenEditor();
    PlaySnapsAndBlows(output, [&] { return dump.Messages(); }, "jack_midi_dump");
    harness.reset();  // the controls close their outputs before the server goes
    dump.Stop();
}

// The capture is opened at the rate the device grants and the detectors analyse at
// that rate: the disk device asked for other rates than 48 kHz plays the snaps at
// their times.
TEST_F(MicrophonePathTest, TheDetectorsTakeTheRateTheDeviceGrants) {
    for (uint32_t rate : {16000u, 44100u}) {
        SCOPED_TRACE(rate);
        const Recording recording = SnapsAt(rate, 3.0, dir);
        ASSERT_EQ(recording.rate, rate);
        ASSERT_EQ(recording.snaps.size(), 2u);
        DiskCaptureDevice device(dir, recording.samples);
        auto microphone = std::make_shared<zuno::MicrophoneSource>(rate);
        zuno::SetSensorSource(zuno::AudioInput, microphone);
        auto midi = std::make_shared<TimedMidiBackend>();
        Zuno::SetMidiBackend(midi);

        // The units alone: a snap unit sending as a pad does.
        StreamClock clock;
        zuno::theSensorAPI().AttachHarvesterListener(&clock, {zuno::AudioInput});
        EXPECT_EQ(microphone->GrantedRate(), rate);
        ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Snap);
        ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
        ControlUnit::AttachUnit(unit);
        unit->SetReceiverType(ControlUnit::ReceiverMomentary);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (clock.HeardUpTo() < 2.95 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zuno::theSensorAPI().DetachHarvesterListener(&clock);
        ControlUnit::DetachUnit(unit);
        ControlUnit::Destroy(unit);
        EXPECT_FALSE(microphone->IsOpen());

        {
            std::lock_guard<std::mutex> lock(clock.mutex);
            EXPECT_EQ(clock.rate, rate);
            EXPECT_EQ(clock.initRate, int(rate));
            for (uint32_t size : clock.sizes)
                ASSERT_EQ(size, rate / 100);
        }
        const std::vector<Clock::time_point> ons = NoteOns(midi->Messages(), 0);
        ASSERT_EQ(ons.size(), recording.snaps.size());
        for (size_t i = 0; i < ons.size(); ++i) {
            const double at = clock.PositionOf(ons[i]);
            EXPECT_GE(at, recording.snaps[i].start - StreamClock::kError) << i;
            EXPECT_LT(at, recording.snaps[i].start + 0.2) << i;
        }
        Zuno::SetMidiBackend(nullptr);
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
    }
}

// A capture device that says it went away after a while.
class VanishingMicrophone : public zuno::MicrophoneSource {
public:
    explicit VanishingMicrophone(int deliveries) : deliveries(deliveries) {}
    std::atomic<int> asked{0};
    std::atomic<bool> gone{true};

protected:
    bool DeviceStillThere(uint32_t device) override {
        if (gone.load() && ++asked > deliveries)
            return false;
        return MicrophoneSource::DeviceStillThere(device);
    }

private:
    const int deliveries;
};

// A device that goes away leaves the canvas playable by touch and is told once; the
// next control that listens opens it again.
TEST_F(MicrophonePathTest, ADeviceThatGoesAwayIsToldOnceAndTouchStillPlays) {
    auto midi = std::make_shared<TimedMidiBackend>();
    Zuno::SetMidiBackend(midi);
    OpenEditor();
    const Recording recording = SnapsAt(48000, 3.0, dir);
    DiskCaptureDevice device(dir, recording.samples);
    auto microphone = std::make_shared<VanishingMicrophone>(20);  // about 0.2 s
    zuno::SetSensorSource(zuno::AudioInput, microphone);
    Place<ItemPad>(kPadAt, ControlUnit::Type::Snap, 0, kPadChannel);
    ItemPad* touchPad = Place<ItemPad>(kBlowPadAt, ControlUnit::Type::Wire, 0, 5);
    StreamClock clock;
    zuno::theSensorAPI().AttachHarvesterListener(&clock, {zuno::AudioInput});
    const auto until = Clock::now() + std::chrono::milliseconds(800);
    while (Clock::now() < until) {
        harness->advanceFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double heard = clock.HeardUpTo();
    EXPECT_GT(heard, 0.05);
    EXPECT_LT(heard, 0.4) << "nothing is delivered once the device is gone";
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0], "The microphone stopped (the capture device went away): blow and snap controls hear "
                           "nothing.");

    // Touch still plays.
    harness->tap(touchPad->GetControlContent()->convertToWorldSpace(
        zeng::Vec2(touchPad->GetControlContent()->getContentSize().width / 2,
                   touchPad->GetControlContent()->getContentSize().height / 2)));
    harness->advanceFrames(2);
    EXPECT_EQ(NoteOns(midi->Messages(), 5).size(), 1u);

    // The next listener opens the device again, and it is heard.
    microphone->gone = false;
    ItemSlider* slider = Place<ItemSlider>(kSliderAt, ControlUnit::Type::Blow, 0, kBlowChannel);
    EXPECT_EQ(microphone->OpenCount(), 2);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (clock.HeardUpTo() < 0.3 + heard && Clock::now() < deadline) {
        harness->advanceFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(clock.HeardUpTo(), 0.3 + heard);
    EXPECT_EQ(Alerts().size(), 1u);
    canvas->RemoveControl(slider);
    zuno::theSensorAPI().DetachHarvesterListener(&clock);
}

// A capture device that cannot be opened (the disk device's file is missing): the
// user is told once, and the canvas still plays by touch.
TEST_F(MicrophonePathTest, ADeviceThatCannotBeOpenedIsToldOnceAndTouchStillPlays) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir / "missing.raw").c_str(), 1);
    auto midi = std::make_shared<TimedMidiBackend>();
    Zuno::SetMidiBackend(midi);
    OpenEditor();
    auto microphone = std::make_shared<zuno::MicrophoneSource>();
    zuno::SetSensorSource(zuno::AudioInput, microphone);
    Place<ItemPad>(kPadAt, ControlUnit::Type::Snap, 0, kPadChannel);
    Place<ItemSlider>(kSliderAt, ControlUnit::Type::Blow, 0, kBlowChannel);
    EXPECT_FALSE(microphone->IsOpen());
    EXPECT_EQ(microphone->StartError(), "cannot open the capture device: Couldn't open " +
                                            (dir / "missing.raw").string());
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].rfind("The microphone cannot be opened (cannot open the capture device: ", 0), 0u)
        << Alerts()[0];
    ItemPad* touchPad = Place<ItemPad>(kBlowPadAt, ControlUnit::Type::Wire, 0, 5);
    harness->tap(touchPad->GetControlContent()->convertToWorldSpace(
        zeng::Vec2(touchPad->GetControlContent()->getContentSize().width / 2,
                   touchPad->GetControlContent()->getContentSize().height / 2)));
    harness->advanceFrames(2);
    EXPECT_EQ(NoteOns(midi->Messages(), 5).size(), 1u);
    EXPECT_EQ(Alerts().size(), 1u);
    unsetenv("SDL_DISKAUDIOFILEIN");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
