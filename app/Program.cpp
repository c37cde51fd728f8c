/*
 * Carries the desktop editor from view creation to exit status. A window or offscreen view is made
 * first, then the density override, alert handler, frame hooks and background handlers are set,
 * and only then does AppDelegate build the scene. A requested patch is loaded next, after which
 * either a fixed number of frames is stepped or the main loop runs. The director is a singleton,
 * destroyed on each path that got as far as creating a view.
 */
#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/UserAlerts.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/ResourcePaths.h"
#include "platform/FileUtils.h"
#include "platform/MidiOutConnection.h"

#include <cstdio>
#include <cstdlib>

namespace ZunoCtrl {

const char* const ProgramTitle = "ZunoCtrl";

namespace {

bool EnvSet(const char* name) {
    // A variable that is set but empty counts as unset, so DISPLAY= alone does not pass for a
    // display.
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool HasDisplay() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER"); }

void InstallFrameHooks(zeng::Director* director, UserAlerts& alerts) {
    // Device-list changes and lost outputs reach the scene on the interface
    // thread, at the start of a frame; so do alerts raised elsewhere.
    director->addFrameHook([&alerts] {
        // Polling comes first, so an alert posted on this thread during the poll is shown in the
        // same frame. The hook holds alerts by reference, so that object must outlive it.
        Zuno::MidiDeviceWatcher::Poll();
        alerts.ShowPending();
    });
}

bool SaveOffscreenFrame(const std::string& path) {
    zeng::Renderer* renderer = zeng::Director::getInstance()->getRenderer();
    return renderer && renderer->savePNG(path);
}

int RunEditor(const ProgramOptions& options) {
    if (!options.headless && !HasDisplay()) {
        std::fputs("zunoctrl: no display to open a window on; --headless renders offscreen\n", stderr);
        return 1;
    }

    // Pictures and fonts: the same directories the framework looks in.
    zeng::ResourcePaths* files = zeng::ResourcePaths::getInstance();
    for (const std::string& dir : zuno::GetResourceDirectories())
        files->addSearchPath(dir);
    zeng::fontCache().setFallbackFont(zuno::GetDirectoryForFile("OpenSans-CondLight", "ttf"));

    zeng::Director* director = zeng::Director::getInstance();
    const int width = options.width > 0 ? options.width : DefaultFrameWidth;
    const int height = options.height > 0 ? options.height : DefaultFrameHeight;
    const bool viewMade = options.headless
                              ? director->createOffscreenView(width, height, options.dpi > 0 ? options.dpi : FallbackDpi)
                              : director->createWindowView(ProgramTitle, width, height);
    if (!viewMade) {
        std::fputs(options.headless ? "zunoctrl: cannot create the offscreen frame\n"
                                    : "zunoctrl: cannot open a window; --headless renders offscreen\n",
                   stderr);
        zeng::Director::destroyInstance();
        return 1;
    }
    // Has to come before applicationDidFinishLaunching, which reads the density to compute the
    // design resolution.
    if (options.dpi > 0)
        director->setDpi(options.dpi);

    UserAlerts alerts;
    alerts.Install();
    InstallFrameHooks(director, alerts);

    AppDelegate app;
    // Both handlers capture the local app by reference, so the director is destroyed before this
    // function returns.
    director->setBackgroundHandler([&app] { app.applicationDidEnterBackground(); });
    director->setForegroundHandler([&app] { app.applicationWillEnterForeground(); });
    if (!app.applicationDidFinishLaunching()) {
        std::fputs("zunoctrl: cannot build the editor\n", stderr);
        alerts.Uninstall();
        zeng::Director::destroyInstance();
        return 1;
    }

    if (!options.patch.empty()) {
        // Start-up succeeded, so GetMainScene() is not null here; only the panel needs a check.
        if (WorkingPanel* canvas = app.GetMainScene()->GetWorkingPanel())
            canvas->OnLoadPatch(options.patch);
    }

    int status = 0;
    if (options.headless) {
        // Each step is given the animation interval, not measured time: at 1/60 s, 60 frames
        // advance the editor by one second however long they take to render.
        for (int i = 0; i < options.frames; ++i)
            director->step(static_cast<float>(director->getAnimationInterval()), true);
        if (!options.screenshot.empty() && !SaveOffscreenFrame(options.screenshot)) {
            std::fprintf(stderr, "zunoctrl: cannot write %s\n", options.screenshot.c_str());
            status = 1;
        }
    } else {
        director->mainLoop();
    }
    alerts.Uninstall();
    zeng::Director::destroyInstance();
    return status;
}

} // namespace ZunoCtrl
