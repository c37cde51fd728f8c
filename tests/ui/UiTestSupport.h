#pragma once
// Shared fixture of the UI kit tests: a headless director with a running scene,
// helpers to find nodes on screen, and a temporary user data directory.
#include "engine/Node.h"
#include "engine/TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    static constexpr int ScreenW = 1024;
    static constexpr int ScreenH = 768;

    void SetUp() override
    {
        harness = std::make_unique<zeng::TestHarness>(ScreenW, ScreenH);
        scene = zeng::Scene::create();
        harness->runScene(scene);
    }

    void TearDown() override { harness.reset(); }

    // World (scene) position of a point given in fractions of the node's size.
    static zeng::Vec2 At(const zeng::Node* node, float fx = 0.5f, float fy = 0.5f)
    {
        const zeng::Size& s = node->getContentSize();
        return node->convertToWorldSpace(zeng::Vec2(s.width * fx, s.height * fy));
    }

    bool InScene(const zeng::Node* node) const
    {
        const auto& children = scene->getChildren();
        return std::find(children.begin(), children.end(), node) != children.end();
    }

    std::unique_ptr<zeng::TestHarness> harness;
    zeng::Scene* scene = nullptr;
};

// A user data directory of its own, removed afterwards; the patches directory
// inside it is created.
class TempDataDir {
public:
    TempDataDir()
    {
        char pattern[] = "/tmp/zuno-ui-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp/zuno-ui-fallback";
        const char* old = std::getenv("ZUNOCTRL_DATA_DIR");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        setenv("ZUNOCTRL_DATA_DIR", root.c_str(), 1);
        std::filesystem::create_directories(Patches());
    }
    ~TempDataDir()
    {
        if (hadOld)
            setenv("ZUNOCTRL_DATA_DIR", oldValue.c_str(), 1);
        else
            unsetenv("ZUNOCTRL_DATA_DIR");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Patches() const { return root + "/patches"; }
    void AddPatch(const std::string& name) const { std::ofstream(Patches() + "/" + name) << "<patch/>"; }
    bool HasPatch(const std::string& name) const { return std::filesystem::exists(Patches() + "/" + name); }

    std::string root;

private:
    bool hadOld = false;
    std::string oldValue;
};

} // namespace uitest
