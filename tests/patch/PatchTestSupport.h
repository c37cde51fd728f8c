/*
 * Isolates each test by swapping process-wide state: SetUp installs the MIDI backend, the alert
 * handler and ZUNOCTRL_DATA_DIR, and TearDown clears the last two and deletes the directory. A
 * derived fixture that overrides SetUp has to call this one before it uses PatchesDir. TearDown
 * also demands that no control unit is left active, so units held in a test's records must be
 * destroyed by then, which RecordsGuard does at the end of its scope.
 */
#pragma once
// Helpers of the patch tests: the fixture files, and a fixture with the recording
// MIDI backend (two outputs), captured alerts and a user data directory of its own.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/ControlUnit.h"
#include "patch/SerializablePatchData.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"

namespace ZunoCtrl::testing {

inline std::string FixturePath(const std::string& relative)
{
    return std::string(ZUNO_PATCH_FIXTURES) + "/" + relative;
}

// A file that cannot be opened yields an empty string, just like an empty file; ReadFixture
// reports both as missing.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ReadFixture(const std::string& relative)
{
    const std::string text = ReadFile(FixturePath(relative));
    EXPECT_FALSE(text.empty()) << "missing fixture " << relative;
    return text;
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first occurrence of `from` (which must occur).
inline std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Frees the units a test's records hold.
struct RecordsGuard {
    // Held by reference, so the guard has to be declared after the records it frees.
    SerializablePatchData& patch;
    ~RecordsGuard()
    {
        for (auto& item : patch.items) {
            ControlUnit::Destroy(item.unit);
            item.unit = nullptr;
        }
    }
};

class PatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        midi = std::make_shared<Zuno::RecordingMidiBackend>();
        Zuno::SetMidiBackend(midi);
        zuno::SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        std::string pattern = (std::filesystem::temp_directory_path() / "zunoctrl-patch-test-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in place, so pattern holds the real path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dataDir = pattern;
        ::setenv("ZUNOCTRL_DATA_DIR", dataDir.c_str(), 1);
    }

    void TearDown() override
    {
        // These lists are static and outlive the test, so a leftover unit would carry over into
        // the next one.
        EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
        EXPECT_TRUE(ControlUnit::activeUnits.empty());
        // The installed handler captured this fixture, which is destroyed after TearDown.
        zuno::SetAlertHandler({});
        ::unsetenv("ZUNOCTRL_DATA_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(dataDir, ignored);
    }

    std::string PatchesDir() const { return dataDir + "/patches"; }

    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::vector<std::string> alerts;
    std::string dataDir;
};

} // namespace ZunoCtrl::testing
