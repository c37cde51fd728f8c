/*
 * Turns a detection trace into a PNG with the engine's offscreen view. SavePlot() sets up fonts
 * and the view, puts a single PlotNode into a scene, renders one frame and saves it. The node does
 * the drawing: its methods work in picture pixels counted from the top-left, X(), LevelY() and
 * IntensityY() map values to them, and P() flips them to the engine's upward y just before a
 * primitive is drawn. The node refers to the caller's trace and layout, so the director that holds
 * the scene is destroyed before SavePlot() returns.
 */
#include "tools/detect/DetectionPlot.h"

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zplot {

constexpr unsigned char PlotColours::kEvent[3];
constexpr unsigned char PlotColours::kFrame[3];

namespace {

const char* const kFont = "OpenSans-CondLight.ttf";

zeng::Color4B Rgb(int r, int g, int b, int a = 255) {
    return zeng::Color4B(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

const zeng::Color4B kEventColour = Rgb(PlotColours::kEvent[0], PlotColours::kEvent[1], PlotColours::kEvent[2]);
// Mostly transparent (48 of 255), so the grid beneath an event stays visible.
const zeng::Color4B kEventBand = Rgb(PlotColours::kEvent[0], PlotColours::kEvent[1], PlotColours::kEvent[2], 48);
const zeng::Color4B kFrameColour = Rgb(PlotColours::kFrame[0], PlotColours::kFrame[1], PlotColours::kFrame[2]);
const zeng::Color4B kPanel = Rgb(250, 250, 250);
const zeng::Color4B kGrid = Rgb(222, 222, 222);
const zeng::Color4B kText = Rgb(40, 40, 40);
const zeng::Color4B kLevel = Rgb(160, 160, 176);
const zeng::Color4B kBand = Rgb(36, 92, 200);
const zeng::Color4B kThreshold = Rgb(204, 24, 40);
const zeng::Color4B kIntensity = Rgb(28, 150, 64);

// A step of 1, 2 or 5 times a power of ten that puts at most `most` ticks on `span`.
double TickStep(double span, int most) {
    // For a 10 s recording and 12 ticks, raw is 0.83 and power 0.1; the steps 0.1, 0.2 and 0.5 are
    // too small, so the result is 1 s.
    const double raw = span / std::max(1, most);
    // The lower bound keeps the logarithm defined for a span of 0.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-9))));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

// Gives a tick label as many decimals as its step needs: none from 1 up, one from 0.1 up,
// otherwise two. A step of 0.5 labels a tick "1.5", a step of 0.05 labels it "1.50".
std::string Format(double value, double step) {
    char text[32];
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Draws in the picture's pixels (top-left origin): the scene has no design
// resolution, so points are pixels, and world y grows upward.
class PlotNode : public zeng::Node {
public:
    static PlotNode* create(const DetectionTrace* trace, const PlotLayout* layout) {
        return zeng::createAutoreleased<PlotNode>(trace, layout);
    }
    PlotNode(const DetectionTrace* t, const PlotLayout* l) : trace(*t), layout(*l) {}

    // The order of the calls is the stacking order: panels and grid, translucent event bands,
    // curves, threshold, event start lines, and the frames last so that nothing covers the panel
    // borders.
    void draw(zeng::Renderer* r, const zeng::AffineTransform&) override {
        const PlotLayout& L = layout;
        const float x0 = float(L.left), x1 = float(L.width - L.right);
        Panel(r, L.levelTop, L.levelBottom);
        Panel(r, L.intensityTop, L.intensityBottom);

        // Level grid every 20 dB.
        for (float db = L.minDb; db <= L.maxDb + 0.01f; db += 20) {
            const float y = LevelY(db);
            Line(r, x0, y, x1, y, kGrid);
            Text(r, Format(db, 1) + " dB", 0, y - 8, x0 - 6, y + 8, zeng::TextHAlignment::Right);
        }
        for (double v : {0.0, 0.5, 1.0}) {
            const float y = IntensityY(float(v));
            Line(r, x0, y, x1, y, kGrid);
            Text(r, Format(v, 0.1), 0, y - 8, x0 - 6, y + 8, zeng::TextHAlignment::Right);
        }

        // The time axis: ticks of a round step, and the recording's length at its end.
        const double length = std::max(trace.seconds, 1e-3);
        const double step = TickStep(length, 12);
        const float axisY = float(L.intensityBottom);
        // Stops short of the end so that the last tick label does not run into the length printed
        // there. With 10.2 s and a step of 1 s the limit is 9.9, so the tick at 10 is left out.
        for (double t = 0; t < length - step * 0.3; t += step) {
            const float x = X(t);
            Line(r, x, float(L.levelTop), x, float(L.levelBottom), kGrid);
            Line(r, x, float(L.intensityTop), x, float(L.intensityBottom), kGrid);
            Line(r, x, axisY, x, axisY + 5, kFrameColour);
            Text(r, Format(t, step), x - 40, axisY + 6, x + 40, axisY + 22, zeng::TextHAlignment::Center);
        }
        Line(r, x1, axisY, x1, axisY + 5, kFrameColour);
        char end[48];
        std::snprintf(end, sizeof end, "%.2f s", trace.seconds);
        Text(r, end, x1 - 120, axisY + 6, x1 + float(L.right), axisY + 22, zeng::TextHAlignment::Right);
        Text(r, "time (s)", x0, axisY + 24, x1, axisY + 42, zeng::TextHAlignment::Center);

        // Events: a band over their length and a line at their start, across both panels.
        for (const DetectionTrace::Event& e : trace.events) {
            // At least 2 pixels wide, so a very short event in a long recording still shows.
            const float a = X(e.start), b = std::max(X(e.end), a + 2);
            Rect(r, a, float(L.levelTop), b, float(L.levelBottom), kEventBand);
            Rect(r, a, float(L.intensityTop), b, float(L.intensityBottom), kEventBand);
        }

        // The curves, one value per pixel column (the loudest of the steps in it).
        Curve(r, trace.levelDb, kLevel, [this](float v) { return LevelY(v); });
        Curve(r, trace.bandDb, kBand, [this](float v) { return LevelY(v); });
        Curve(r, trace.intensity, kIntensity, [this](float v) { return IntensityY(v); });
        // The threshold, dashed.
        const float ty = LevelY(trace.thresholdDb);
        // Dashes of 7 pixels every 12, the last one cut at the panel's right edge. LevelY()
        // clamps, so a threshold outside the level range is drawn on the panel's border.
        for (float x = x0; x < x1; x += 12)
            Line(r, x, ty, std::min(x + 7, x1), ty, kThreshold, 2);

        // A second pass over the events, after the curves, so that the start lines are not hidden
        // by them.
        for (const DetectionTrace::Event& e : trace.events) {
            const float a = X(e.start);
            Line(r, a, float(L.levelTop), a, float(L.levelBottom), kEventColour, 2);
            Line(r, a, float(L.intensityTop), a, float(L.intensityBottom), kEventColour, 2);
        }
        Frame(r, L.levelTop, L.levelBottom);
        Frame(r, L.intensityTop, L.intensityBottom);

        // Title and legend.
        Text(r, trace.title, x0, 4, x1, 22, zeng::TextHAlignment::Left, 15);
        float lx = x0;
        // Draws one legend entry and moves lx past it, so entries appear from left to right in the
        // order of the calls. The width is measured at size 12, which must stay equal to the
        // default size of Text() or the entries drift apart or overlap.
        auto key = [&](const std::string& name, const zeng::Color4B& c) {
            Line(r, lx, 32, lx + 18, 32, c, 3);
            Text(r, name, lx + 22, 24, lx + 260, 40, zeng::TextHAlignment::Left);
            lx += 22 + zeng::measureTextPoints(name, kFont, 12).width + 22;
        };
        key("level of the recording", kLevel);
        key("level the detector judges (" + trace.band + ")", kBand);
        char threshold[64];
        std::snprintf(threshold, sizeof threshold, "threshold the sensitivity sets (%.0f dB)", trace.thresholdDb);
        key(threshold, kThreshold);
        key("intensity", kIntensity);
        key(std::to_string(trace.events.size()) + (trace.events.size() == 1 ? " event" : " events"), kEventColour);
    }

private:
    // Time to pixel column, clamped to the panel. In the default layout the panel is 1104 pixels
    // wide, so 5 s of 10 s lands at 72 + 552 = 624. The minimum length avoids dividing by zero for
    // an empty recording.
    float X(double t) const {
        const double length = std::max(trace.seconds, 1e-3);
        const double f = std::clamp(t / length, 0.0, 1.0);
        return float(layout.left + f * (layout.width - layout.right - layout.left));
    }
    // Level to pixel row; values outside minDb..maxDb stick to the panel's edge. With the
    // defaults, -50 dB is half the range: 330 - 0.5 * 286 = 187.
    float LevelY(float db) const {
        const float f = (std::clamp(db, layout.minDb, layout.maxDb) - layout.minDb) / (layout.maxDb - layout.minDb);
        return float(layout.levelBottom) - f * float(layout.levelBottom - layout.levelTop);
    }
    float IntensityY(float v) const {
        return float(layout.intensityBottom) -
               std::clamp(v, 0.0f, 1.0f) * float(layout.intensityBottom - layout.intensityTop);
    }
    // Pixel coordinates (top-left origin) to the node's (bottom-left origin).
    zeng::Vec2 P(float x, float y) const { return zeng::Vec2(x, float(layout.height) - y); }

    void Line(zeng::Renderer* r, float ax, float ay, float bx, float by, const zeng::Color4B& c, float w = 1) const {
        r->drawLine(P(ax, ay), P(bx, by), zeng::Color4F(c), w);
    }
    void Rect(zeng::Renderer* r, float ax, float ay, float bx, float by, const zeng::Color4B& c) const {
        // The corners are swapped in y because P() turns the axis over: the engine gets the
        // bottom-left corner first, then the top-right one.
        r->drawSolidRect(P(ax, by), P(bx, ay), zeng::Color4F(c));
    }
    void Text(zeng::Renderer* r, const std::string& text, float ax, float ay, float bx, float by,
              zeng::TextHAlignment h, float size = 12) const {
        // The engine's rectangle starts at its bottom-left corner, so its origin comes from `by`,
        // the lower edge in picture pixels.
        r->drawText(text, kFont, size, zeng::Rect(ax, float(layout.height) - by, bx - ax, by - ay), h,
                    zeng::TextVAlignment::Center, kText);
    }
    void Panel(zeng::Renderer* r, int top, int bottom) const {
        Rect(r, float(layout.left), float(top), float(layout.width - layout.right), float(bottom), kPanel);
    }
    void Frame(zeng::Renderer* r, int top, int bottom) const {
        r->drawRect(P(float(layout.left), float(bottom)), P(float(layout.width - layout.right), float(top)),
                    zeng::Color4F(kFrameColour));
    }
    // Reduces the values to one per pixel column by taking the largest, so short peaks survive.
    // With 100 s, 0.01 s steps and 1104 columns, the first column covers 0.0906 s and takes the
    // maximum of values 0 to 8. In a short recording neighbouring columns may repeat the same
    // value.
    template <typename ToY>
    void Curve(zeng::Renderer* r, const std::vector<float>& values, const zeng::Color4B& c, ToY toY) const {
        if (values.empty())
            return;
        const int columns = layout.width - layout.right - layout.left;
        bool have = false;
        float lastX = 0, lastY = 0;
        for (int col = 0; col <= columns; ++col) {
            const double from = trace.seconds * col / columns, to = trace.seconds * (col + 1) / columns;
            size_t a = size_t(std::max(0.0, from / trace.stepSeconds));
            // At least one value, even when a column is narrower than a step; max_element would
            // otherwise return the end of an empty range, which must not be read.
            size_t b = std::max(a + 1, size_t(to / trace.stepSeconds));
            // The curve ends where its values end. This check must precede the use of `a` as an
            // offset.
            if (a >= values.size())
                break;
            b = std::min(b, values.size());
            const float v = *std::max_element(values.begin() + long(a), values.begin() + long(b));
            const float x = float(layout.left + col), y = toY(v);
            // The first column only sets the starting point, as a segment needs two.
            if (have)
                Line(r, lastX, lastY, x, y, c, 1.5f);
            have = true;
            lastX = x;
            lastY = y;
        }
    }

    // References, not copies: both objects must outlive the node.
    const DetectionTrace& trace;
    const PlotLayout& layout;
};

} // namespace

bool SavePlot(const DetectionTrace& trace, const std::string& pngPath, std::string* error, const PlotLayout& layout) {
    // Common way out for errors: passes on the message if the caller wants one and tears down the
    // director, so a failed call leaves no scene that refers to the trace.
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        zeng::Director::destroyInstance();
        return false;
    };
    zeng::ResourcePaths* files = zeng::ResourcePaths::getInstance();
    // The resource directories are registered before drawing because the node names its font by
    // file name alone.
    for (const std::string& dir : zuno::GetResourceDirectories())
        files->addSearchPath(dir);
    zeng::fontCache().setFallbackFont(zuno::GetDirectoryForFile("OpenSans-CondLight", "ttf"));

    zeng::Director* director = zeng::Director::getInstance();
    if (!director->createOffscreenView(layout.width, layout.height, 160))
        return fail("cannot make an offscreen picture of " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height));
    director->setClearColor(zeng::Color4B(255, 255, 255, 255));
    zeng::Scene* scene = zeng::Scene::create();
    PlotNode* plot = PlotNode::create(&trace, &layout);
    if (!scene || !plot)
        return fail("cannot build the picture");
    scene->addChild(plot);
    director->runWithScene(scene);
    // Draws the single frame that savePNG() then writes, so it has to come first.
    director->render();
    zeng::Renderer* renderer = director->getRenderer();
    if (!renderer || !renderer->savePNG(pngPath))
        return fail(pngPath + ": cannot be written");
    zeng::Director::destroyInstance();
    return true;
}

} // namespace zplot
