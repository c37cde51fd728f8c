// Scoring detectors on labelled clips: the matching of detections with labels within
// the onset tolerances, the figures derived from it, the label and corpus files, and
// the command-line tool on a small corpus of synthesised clips.
#include "platform/SensorSource.h"
#include "tests/platform/ade/Signals.h"
#include "tools/score/Scoring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef ZUNO_SCORE_TOOL
#error "ZUNO_SCORE_TOOL must name the tool"
#endif

namespace {

namespace fs = std::filesystem;
using zscore::Detection;
using zscore::Label;
using zscore::Mode;

std::vector<Label> Labels(const std::string& kind, std::initializer_list<double> starts) {
    std::vector<Label> out;
    for (double s : starts)
        out.push_back(Label{s, s + 0.1, kind, ""});
    return out;
}

std::vector<Detection> Detections(std::initializer_list<double> starts) {
    std::vector<Detection> out;
    for (double s : starts) {
        Detection d;
        d.start = s;
        d.end = s + 0.1;
        d.recognisedAt = s + 0.02;
        out.push_back(d);
    }
    return out;
}

TEST(ScoreMatchTest, OnsetTolerancesPerMode) {
    struct Case {
        const char* name;
        Mode mode;
        double offset;  // detection start - label start
        bool hit;
    };
    const Case cases[] = {
        {"snap on time", Mode::Snap, 0.0, true},
        {"snap 50 ms early", Mode::Snap, -0.050, true},
        {"snap 50 ms late", Mode::Snap, 0.050, true},
        {"snap 55 ms early", Mode::Snap, -0.055, false},
        {"snap 55 ms late", Mode::Snap, 0.055, false},
        {"blow 100 ms early", Mode::Blow, -0.100, true},
        {"blow 150 ms late", Mode::Blow, 0.150, true},
        {"blow 105 ms early", Mode::Blow, -0.105, false},
        {"blow 155 ms late", Mode::Blow, 0.155, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* kind = c.mode == Mode::Snap ? "snap" : "blow";
        const zscore::Outcome o = zscore::Match(c.mode, Labels(kind, {2.0}), Detections({2.0 + c.offset}), 60);
        EXPECT_EQ(o.hits, c.hit ? 1 : 0);
        EXPECT_EQ(o.FalseAlarmCount(), c.hit ? 0 : 1);
        EXPECT_EQ(o.missed.size(), c.hit ? 0u : 1u);
    }
}

TEST(ScoreMatchTest, EachLabelAndEachDetectionCountsOnce) {
    // Two detections for one snap: one hit, one false alarm. Two snaps 60 ms apart and
    // one detection between them: it serves the first, the second is missed.
    zscore::Outcome o = zscore::Match(Mode::Snap, Labels("snap", {1.0}), Detections({1.0, 1.02}), 60);
    EXPECT_EQ(o.hits, 1);
    EXPECT_EQ(o.FalseAlarmCount(), 1);
    o = zscore::Match(Mode::Snap, Labels("clap", {1.0, 1.06}), Detections({1.03}), 60);
    EXPECT_EQ(o.hits, 1);
    ASSERT_EQ(o.missed.size(), 1u);
    EXPECT_DOUBLE_EQ(o.missed[0], 1.06);
    // Labels of another class are no events for the detector: a blow label does not
    // excuse a snap detection, and a snap is no blow.
    o = zscore::Match(Mode::Snap, Labels("blow", {1.0}), Detections({1.0}), 60);
    EXPECT_EQ(o.events, 0);
    EXPECT_EQ(o.FalseAlarmCount(), 1);
    o = zscore::Match(Mode::Blow, Labels("snap", {1.0}), {}, 60);
    EXPECT_EQ(o.events, 0);
}

TEST(ScoreMatchTest, FiguresFromTheCounts) {
    // Four labels, three found, two false alarms over two minutes.
    zscore::Outcome o =
        zscore::Match(Mode::Snap, Labels("snap", {1, 3, 5, 7}), Detections({1.01, 3.0, 4.0, 6.99, 9.0}), 120);
    EXPECT_EQ(o.events, 4);
    EXPECT_EQ(o.hits, 3);
    EXPECT_NEAR(o.Precision(), 3.0 / 5.0, 1e-12);
    EXPECT_NEAR(o.Recall(), 3.0 / 4.0, 1e-12);
    EXPECT_NEAR(o.F1(), 2 * 0.6 * 0.75 / 1.35, 1e-12);
    EXPECT_NEAR(o.FalseAlarmsPerMinute(), 1.0, 1e-12);
    ASSERT_EQ(o.delays.size(), 3u);
    EXPECT_NEAR(o.delays[0], 0.03, 1e-9);  // recognised 20 ms after a start 10 ms late
    // Sums over clips add counts and time.
    zscore::Outcome sum;
    sum.Add(o);
    sum.Add(zscore::Match(Mode::Snap, {}, Detections({2.0}), 60));
    EXPECT_EQ(sum.clips, 2);
    EXPECT_EQ(sum.FalseAlarmCount(), 3);
    EXPECT_NEAR(sum.FalseAlarmsPerMinute(), 1.0, 1e-12);
    // Nothing to find and nothing found is perfect.
    const zscore::Outcome empty = zscore::Match(Mode::Blow, {}, {}, 60);
    EXPECT_EQ(empty.Precision(), 1.0);
    EXPECT_EQ(empty.Recall(), 1.0);
}

TEST(ScoreSpreadTest, MeanMinMedianMax) {
    const zscore::Spread s = zscore::SpreadOf({0.03, 0.01, 0.02, 0.10});
    EXPECT_NEAR(s.mean, 0.04, 1e-12);
    EXPECT_EQ(s.min, 0.01);
    EXPECT_NEAR(s.median, 0.025, 1e-12);
    EXPECT_EQ(s.max, 0.10);
}

class ScoreFilesTest : public ::testing::Test {
protected:
    // A directory of this run's own: the plain and the sanitizer builds, or two
    // checkouts, run the same tests at the same time on one machine, and a name made
    // from the test's name alone had one run delete the other's files.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zuno-score-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    fs::path dir;
};

TEST_F(ScoreFilesTest, ReadsLabelsAndRefusesMalformedLines) {
    std::vector<Label> labels;
    std::string error;
    ASSERT_TRUE(zscore::ReadLabels(File("a.txt", "1.5\t1.6\tsnap Fingersnap peak -12 dB\r\n# note\n\n2\t2.8\tblow\n"
                                                 "3\t3.5\tblow swell attack 120 ms onset 60 ms\n"),
                                   labels, &error))
        << error;
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].start, 1.5);
    EXPECT_EQ(labels[0].kind, "snap");
    EXPECT_EQ(labels[0].detail, "Fingersnap peak -12 dB");
    EXPECT_EQ(labels[0].onset, 0.0);
    EXPECT_EQ(labels[1].end, 2.8);
    EXPECT_EQ(labels[1].kind, "blow");
    EXPECT_EQ(labels[1].onset, 0.0);
    EXPECT_NEAR(labels[2].onset, 0.060, 1e-12);
    ASSERT_TRUE(zscore::ReadLabels(File("empty.txt", ""), labels, &error));
    EXPECT_TRUE(labels.empty());

    for (const char* bad : {"1.5 1.6 snap\n", "1.5\tx\tsnap\n", "2\t1\tsnap\n", "1\t2\t\n", "-1\t2\tsnap\n",
                            "nan\t2\tsnap\n", "1\t2\tblow onset\n", "1\t2\tblow onset 30\n", "1\t2\tblow onset x ms\n",
                            "1\t2\tblow onset -5 ms\n", "1\t1.1\tblow onset 200 ms\n"}) {
        SCOPED_TRACE(bad);
        labels = Labels("keep", {1});
        EXPECT_FALSE(zscore::ReadLabels(File("bad.txt", std::string("0\t0.1\tclap\n") + bad), labels, &error));
        EXPECT_NE(error.find("bad.txt:2"), std::string::npos) << error;
        ASSERT_EQ(labels.size(), 1u);  // untouched
        EXPECT_EQ(labels[0].kind, "keep");
    }
    EXPECT_FALSE(zscore::ReadLabels((dir / "missing.txt").string(), labels, &error));
}

TEST_F(ScoreFilesTest, ReadsACorpusAndRefusesPathsOutsideIt) {
    File("corpus.tsv", "# clip\tgroup\tseconds\tcontents\none\tsnaps\t3\tthree snaps\ntwo\tquiet\t2\n");
    File("one.txt", "0.5\t0.55\tsnap\n1.5\t1.55\tclap\n");
    File("two.txt", "");
    std::vector<zscore::Clip> clips;
    std::string error;
    ASSERT_TRUE(zscore::ReadCorpus(dir.string(), clips, &error)) << error;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].group, "snaps");
    EXPECT_EQ(clips[0].labels.size(), 2u);
    EXPECT_EQ(clips[0].wavPath, (dir / "one.wav").string());
    EXPECT_EQ(clips[1].seconds, 2.0);
    for (const char* bad : {"../etc/x\tg\t1\n", "/abs\tg\t1\n", "one\tsnaps\n", "missing\tg\t1\n"}) {
        SCOPED_TRACE(bad);
        File("corpus.tsv", bad);
        EXPECT_FALSE(zscore::ReadCorpus(dir.string(), clips, &error));
    }
    File("corpus.tsv", "# nothing\n");
    EXPECT_FALSE(zscore::ReadCorpus(dir.string(), clips, &error));
}

struct ToolResult {
    int status = -1;
    std::string out;
};

ToolResult RunTool(const std::string& args) {
    ToolResult r;
    const std::string command = std::string("'") + ZUNO_SCORE_TOOL + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        r.out += buf;
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The numbers of the line of `group` in the table of the tool's output.
std::vector<double> Row(const std::string& out, const std::string& group) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, group.size() + 1, group + " ") != 0)
            continue;
        std::istringstream fields(line.substr(group.size()));
        std::vector<double> numbers;
        double v;
        while (fields >> v)
            numbers.push_back(v);
        return numbers;
    }
    return {};
}

TEST_F(ScoreFilesTest, ToolScoresAGroupOfLabelledClips) {
    // Six snaps over quiet noise, one of them not labelled (so a false alarm), and a
    // label where nothing sounds (so a miss); then a clip with speech-like sound only.
    sigs::Track snaps(48000, 8, 12);
    snaps.Background(-70);
    std::string labels;
    // Each label names an onset 10 ms after its start (as for a slow attack).
    for (int i = 0; i < 6; ++i) {
        snaps.Snap(0.5 + i * 1.2, -20);
        if (i != 5)
            labels += std::to_string(0.5 + i * 1.2) + "\t" + std::to_string(0.55 + i * 1.2) + "\tsnap onset 10 ms\n";
    }
    labels += "7.8\t7.85\tclap\n";
    ASSERT_TRUE(zuno::WriteWavFile((dir / "snaps.wav").string(), snaps.Pcm(), 48000, nullptr));
    File("snaps.txt", labels);
    sigs::Track tones(48000, 6, 13);
    tones.Background(-65);
    tones.Tone(1, 4, -20, 440);
    ASSERT_TRUE(zuno::WriteWavFile((dir / "tones.wav").string(), tones.Pcm(), 48000, nullptr));
    File("tones.txt", "");
    File("corpus.tsv", "snaps\tsnaps\t8\ntones\ttones\t6\n");

    const ToolResult r = RunTool("--mode snap --sensitivity 40,60 '" + dir.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    // group: clips, minutes, events, found, false, precision, recall, F1, false/min,
    // delay mean, min, median, max, the same from the onset
    const std::vector<double> row = Row(r.out, "snaps");
    ASSERT_EQ(row.size(), 17u) << r.out;
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[2], 6);  // events
    EXPECT_EQ(row[3], 5);  // found
    EXPECT_EQ(row[4], 1);  // false
    EXPECT_NEAR(row[5], 5.0 / 6.0, 0.001);
    EXPECT_NEAR(row[6], 5.0 / 6.0, 0.001);
    EXPECT_NEAR(row[8], 60.0 / 8.0, 0.01);
    EXPECT_GT(row[9], 0);   // the delay to the trigger, ms
    EXPECT_LT(row[12], 50);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(row[13 + k], row[9 + k] - 10, 1.01) << k;  // the figures are rounded to 1 ms
    const std::vector<double> quiet = Row(r.out, "tones");
    ASSERT_GE(quiet.size(), 9u) << r.out;
    EXPECT_EQ(quiet[4], 0);
    // One table per sensitivity.
    EXPECT_NE(r.out.find("sensitivity 40"), std::string::npos);
    EXPECT_NE(r.out.find("sensitivity 60"), std::string::npos);

    // A WAV file by itself takes its labels from beside it.
    const ToolResult single = RunTool("--mode=snap --details '" + (dir / "snaps.wav").string() + "'");
    ASSERT_EQ(single.status, 0);
    const std::vector<double> files = Row(single.out, "files");
    ASSERT_GE(files.size(), 5u) << single.out;
    EXPECT_EQ(files[3], 5);
    EXPECT_NE(single.out.find("missed: 7.800"), std::string::npos) << single.out;
}

TEST_F(ScoreFilesTest, ToolErrorsHaveTheirExitCodes) {
    sigs::Track t(16000, 0.5, 1);
    ASSERT_TRUE(zuno::WriteWavFile((dir / "quiet.wav").string(), t.Pcm(), 16000, nullptr));
    File("broken.txt", "1\tx\tsnap\n");
    sigs::Track u(16000, 0.5, 2);
    ASSERT_TRUE(zuno::WriteWavFile((dir / "broken.wav").string(), u.Pcm(), 16000, nullptr));
    const std::string quiet = "'" + (dir / "quiet.wav").string() + "'";
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"--mode blow " + quiet, 0},
        {"--help", 0},
        {"--mode snap '" + (dir / "missing.wav").string() + "'", 1},
        {"--mode snap '" + (dir / "broken.wav").string() + "'", 1},
        {"--mode snap '" + dir.string() + "'", 1},  // no corpus.tsv
        {"--mode snap --group other " + quiet, 1},
        {quiet, 2},
        {"--mode hum " + quiet, 2},
        {"--mode blow", 2},
        {"--mode blow --sensitivity 50,101 " + quiet, 2},
        {"--mode blow --sensitivity 50, " + quiet, 2},
        {"--mode blow --jobs 0 " + quiet, 2},
        {"--mode blow --frobnicate " + quiet, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(RunTool(c.args).status, c.status);
    }
}

} // namespace
