/*
 * Brings the editor up on a view and stops or restarts its frame loop. Start-up turns the frame's
 * pixel size and density into a design resolution, builds the scene, and keeps a pointer to the
 * MainScene found among its children. The density is read during start-up, so an override must be
 * on the director beforehand.
 */
#include "app/AppDelegate.h"

#include "editor/MainScene.h"
#include "engine/Director.h"

#include <cmath>

namespace ZunoCtrl {

DesignResolution ComputeDesignResolution(int dpi, float frameWidthPx, float frameHeightPx) {
    if (dpi <= 0)
        dpi = FallbackDpi;
    const double widthInches = static_cast<double>(frameWidthPx) / dpi;
    // Exactly 6 inches still counts as a phone. A frame 1080 pixels wide at 420 dpi is 2.57
    // inches, so the scale is 420 / 132 * 0.667 = 2.122 and the width 508.9, rounded up to 509.
    const double factor = widthInches > TabletWidthInches ? 1.0 : PhoneFactor;
    const float scale = static_cast<float>(dpi / ReferenceDpi * factor);
    DesignResolution result;
    result.scale = scale;
    result.width = static_cast<int>(std::ceil(frameWidthPx / scale));
    result.height = static_cast<int>(std::ceil(frameHeightPx / scale));
    return result;
}

bool AppDelegate::applicationDidFinishLaunching() {
    zeng::Director* director = zeng::Director::getInstance();
    // The desktop program and the Android glue make the view first; this one
    // only stands in when nothing did.
    if (!director->hasView() && !director->createWindowView("My Game", 1280, 800))
        return false;
    // The main scene turns the overlay off again once it is built.
    director->setDisplayStats(true);
    director->setAnimationInterval(1.0 / 60.0);

    const zeng::Size frame = director->getFrameSize();
    const DesignResolution design = ComputeDesignResolution(director->getDpi(), frame.width, frame.height);
    director->setDesignResolutionSize(static_cast<float>(design.width), static_cast<float>(design.height),
                                      zeng::ResolutionPolicy::SHOW_ALL);

    zeng::Scene* scene = MainScene::createScene();
    if (!scene)
        return false;
    for (zeng::Node* child : scene->getChildren()) {
        if (auto* main = dynamic_cast<MainScene*>(child))
            mainScene = main;
    }
    director->runWithScene(scene);
    // RunEditor dereferences GetMainScene() after a true result, so success depends on the cast
    // above having found one.
    return mainScene != nullptr;
}

void AppDelegate::applicationDidEnterBackground() { zeng::Director::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() { zeng::Director::getInstance()->startAnimation(); }

} // namespace ZunoCtrl
