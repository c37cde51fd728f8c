#pragma once
// Start-up: what happens from the moment the engine hands control to the
// application until the editor is on screen, and the background and
// foreground handlers. Interface thread only.
namespace ZunoCtrl {

// The design resolution for a screen, in points: the screen's size at a
// reference density of 132 dpi, two thirds of that on screens up to 6 inches
// wide (phones), with the width and height rounded up.
struct DesignResolution {
    int width = 0;
    int height = 0;
    float scale = 1.0f; // pixels per point
};

// Reference density and the phone factor.
constexpr double ReferenceDpi = 132.0;
constexpr double TabletWidthInches = 6.0;
constexpr double PhoneFactor = 0.667;
// Density assumed when the platform reports none.
constexpr int FallbackDpi = 160;

// dpi: the screen density (FallbackDpi when not positive); frame size in pixels.
DesignResolution ComputeDesignResolution(int dpi, float frameWidthPx, float frameHeightPx);

class MainScene;

class AppDelegate {
public:
    // Sets the frame interval to 1/60 s and the design resolution (show-all),
    // then creates and runs the one scene. A view must exist already unless
    // the placeholder window may be made. True when the scene runs.
    bool applicationDidFinishLaunching();
    // Stops the frame loop; nothing is saved.
    void applicationDidEnterBackground();
    // Starts the frame loop again.
    void applicationWillEnterForeground();

    // The main scene once start-up has run; null before.
    MainScene* GetMainScene() const { return mainScene; }

private:
    MainScene* mainScene = nullptr;
};

} // namespace ZunoCtrl
