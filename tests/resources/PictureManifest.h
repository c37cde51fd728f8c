#pragma once
// Reads resources/pictures/manifest.csv: one line per picture with its pixel size,
// the nine-slice cap insets the program applies to it and whether it is tinted.
#include <optional>
#include <string>
#include <vector>

namespace zunotest {

struct Insets {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Insets& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct PictureEntry {
    std::string name;  // with the extension, as the program names it
    int width = 0;
    int height = 0;
    std::optional<Insets> insets;
    bool tinted = false;
};

// Parses the manifest text. Lines starting with '#' and empty lines are skipped.
// Returns false and sets error on the first malformed line.
bool ParsePictureManifest(const std::string& text, std::vector<PictureEntry>& out, std::string& error);

// Reads and parses the file.
bool LoadPictureManifest(const std::string& path, std::vector<PictureEntry>& out, std::string& error);

} // namespace zunotest
