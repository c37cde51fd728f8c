// zunoctrl-patch: reads and rewrites patch files.
//   zunoctrl-patch show FILE       one line per control, then the canvas position
//   zunoctrl-patch resave IN OUT   loads IN as the program does and saves it to OUT
// Exit status: 0 on success, 1 when a file cannot be read, is not a patch or cannot
// be written, 2 for a wrong command line.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PatchListing.h"
#include "app/AppDelegate.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/ResourcePaths.h"
#include "items/ItemBase.h"
#include "patch/ControlUnitPatch.h"
#include "patch/PatchDocument.h"
#include "patch/PatchFile.h"
#include "patch/PatchNumbers.h"
#include "patch/PatchXmlDocument.h"
#include "platform/Alert.h"
#include "platform/FileUtils.h"
#include "platform/MidiBackend.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "version/BuildVersion.h"

namespace {

using namespace ZunoCtrl;

const char* const kUsage =
    "Usage: zunoctrl-patch show FILE\n"
    "       zunoctrl-patch resave IN OUT\n"
    "\n"
    "Reads and rewrites ZunoCtrl patch files (the files in the patches directory, or\n"
    "anywhere else).\n"
    "\n"
    "Commands:\n"
    "  show FILE      one line per control: kind, name, position, size, orientation,\n"
    "                 colour, group, control mode, range, MIDI output, message,\n"
    "                 channel, controller or note, OSC; then the canvas position\n"
    "  resave IN OUT  loads IN into controls as the program does and saves them to\n"
    "                 OUT as the program does; a file the program wrote comes out\n"
    "                 unchanged\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, is no patch or could not be\n"
    "written, 2 wrong command line.\n";

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "zunoctrl-patch: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int FileError(const std::string& message)
{
    std::fprintf(stderr, "zunoctrl-patch: %s\n", message.c_str());
    return 1;
}

// The patch reopens the MIDI output each control names by index. The tool plays
// nothing, so it gives every index the document names an output that accepts and
// drops messages, and no real device is opened; an index stays what it was.
void InstallQuietMidiOutputs(const std::string& document)
{
    constexpr long long MostOutputs = 1024;
    long long highest = -1;
    PatchXmlDocument tree;
    std::string ignored;
    if (tree.Parse(document, ignored)) {
        for (std::size_t i = 0; i < tree.Size(); ++i) {
            const auto& element = tree.At(static_cast<int>(i));
            long long index = -1;
            if (element.name == "lastOpenedMidiOutIndex" && ParsePatchInteger(element.text, index))
                highest = std::max(highest, std::min(index, MostOutputs - 1));
        }
    }
    std::vector<std::string> outputs;
    for (long long i = 0; i <= highest; ++i)
        outputs.push_back("zunoctrl-patch output " + std::to_string(i));
    Zuno::SetMidiBackend(std::make_shared<Zuno::RecordingMidiBackend>(outputs));
}

// Sensor-driven controls attach to sources that never deliver: the tool opens no
// microphone, and a proximity control stays one.
void InstallQuietSensors()
{
    zuno::SetSensorSource(zuno::AudioInput, std::make_shared<zuno::TestSensorSource>(zuno::AudioInput));
    zuno::SetSensorSource(zuno::Proximity, std::make_shared<zuno::TestSensorSource>(zuno::Proximity));
}

bool ReadDocument(const std::string& path, std::string& document)
{
    std::string error;
    if (ReadPatchFile(path, document, error))
        return true;
    FileError(path + ": " + error);
    return false;
}

int Show(const std::string& path)
{
    std::string document;
    if (!ReadDocument(path, document))
        return 1;
    InstallQuietMidiOutputs(document);
    SerializablePatchData patch;
    std::string error;
    if (!ReadPatchDocument(document, patch, error))
        return FileError(path + ": " + error);
    for (const auto& record : patch.items)
        std::printf("%s\n", DescribeControl(record).c_str());
    std::printf("%s\n", DescribeCanvas(patch).c_str());
    ReleasePatchUnits(patch);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : FileError("cannot write the listing");
}

// The program's editor, offscreen: the canvas the controls are loaded onto.
class OffscreenEditor {
public:
    bool Start()
    {
        zeng::ResourcePaths* files = zeng::ResourcePaths::getInstance();
        for (const std::string& dir : zuno::GetResourceDirectories())
            files->addSearchPath(dir);
        zeng::fontCache().setFallbackFont(zuno::GetDirectoryForFile("OpenSans-CondLight", "ttf"));
        zeng::Director* director = zeng::Director::getInstance();
        if (!director->createOffscreenView(1280, 800, FallbackDpi))
            return false;
        started = true;
        if (!app.applicationDidFinishLaunching() || app.GetMainScene() == nullptr ||
            app.GetMainScene()->GetWorkingPanel() == nullptr)
            return false;
        director->step(static_cast<float>(director->getAnimationInterval()), false);
        return true;
    }

    ~OffscreenEditor()
    {
        if (started)
            zeng::Director::destroyInstance();
    }

    MainScene* Scene() const { return app.GetMainScene(); }

private:
    AppDelegate app;
    bool started = false;
};

int Resave(const std::string& in, const std::string& out)
{
    std::string document;
    if (!ReadDocument(in, document))
        return 1;
    struct stat info {};
    if (::stat(out.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return FileError(out + ": is a directory");
    InstallQuietMidiOutputs(document);
    InstallQuietSensors();
    // A message the program would show (a lost output, a missing sensor) goes to
    // standard error.
    zuno::SetAlertHandler([](const std::string& text) { std::fprintf(stderr, "zunoctrl-patch: %s\n", text.c_str()); });

    OffscreenEditor editor;
    if (!editor.Start())
        return FileError("cannot start the editor offscreen");
    // The canvas's own patch, which the program loads into and saves from.
    WorkingPanel* canvas = editor.Scene()->GetWorkingPanel();
    ControlUnitPatch* patch = canvas->GetPatch();
    if (patch == nullptr)
        return FileError("cannot start the editor offscreen");
    if (!patch->LoadFromPath(in))
        return FileError(patch->GetLastError());
    // Onto the canvas, as the program puts the controls of a patch it loaded.
    for (ItemBase* control : patch->controls)
        canvas->addChild(control, WorkingPanel::ControlZOrder);
    if (!patch->SaveToPath(out))
        return FileError(out + ": " + patch->GetLastError());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zunoctrl-patch %s\n", zuno::BuildVersion());
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-' && arg != "--")
            return UsageError("unknown option '" + arg + "'");
        if (arg == "--") {
            for (++i; i < argc; ++i)
                args.emplace_back(argv[i]);
            break;
        }
        args.push_back(arg);
    }
    if (args.empty())
        return UsageError("a command is needed: show or resave");
    const std::string& command = args[0];
    if (command == "show") {
        if (args.size() != 2)
            return UsageError("show takes one file");
        return Show(args[1]);
    }
    if (command == "resave") {
        if (args.size() != 3)
            return UsageError("resave takes two files, IN and OUT");
        return Resave(args[1], args[2]);
    }
    return UsageError("unknown command '" + command + "'");
}
