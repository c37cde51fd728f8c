#pragma once
// A picture of what a detector heard in a recording, drawn offscreen with the
// program's own renderer and fonts: the recording's level and the level the
// detector judges (with the threshold the sensitivity sets) in the upper panel, the
// detector's intensity in the lower one, and every detected event as a band across
// both, all on one time axis from 0 to the recording's length.
#include <string>
#include <vector>

namespace zplot {

struct DetectionTrace {
    std::string title;
    double seconds = 0;             // length of the recording
    double stepSeconds = 0.01;      // time covered by each value below
    std::vector<float> levelDb;     // the recording's level, dB full scale
    std::vector<float> bandDb;      // the level the detector judges
    std::string band;               // .. and the band it lies in
    std::vector<float> intensity;   // the detector's frame values, 0..1
    float thresholdDb = -50;
    struct Event {
        double start = 0;
        double end = 0;
    };
    std::vector<Event> events;
};

// The layout of the picture, in pixels from the top-left corner.
struct PlotLayout {
    int width = 1200, height = 520;
    int left = 72, right = 24;          // margins of both panels
    int levelTop = 44, levelBottom = 330;
    int intensityTop = 360, intensityBottom = 470;
    float minDb = -100, maxDb = 0;
};

// Colours a test can look for.
struct PlotColours {
    static constexpr unsigned char kEvent[3] = {236, 112, 20};  // an event's band and start line
    static constexpr unsigned char kFrame[3] = {60, 60, 60};    // the panels' frames
};

// Draws the trace and writes it as a PNG file; false with a message on failure.
// Uses the engine's offscreen view (no display needed); call from one thread.
bool SavePlot(const DetectionTrace& trace, const std::string& pngPath, std::string* error,
              const PlotLayout& layout = PlotLayout());

} // namespace zplot
