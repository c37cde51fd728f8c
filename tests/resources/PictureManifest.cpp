/*
 * Turns the picture list into PictureEntry records. LoadPictureManifest reads the whole file and
 * hands the text to ParsePictureManifest, which clears the output, then checks and appends one
 * line at a time. The first bad line ends the parse with a numbered message, while entries from
 * the lines before it stay in the output.
 */
#include "tests/resources/PictureManifest.h"

#include <fstream>
#include <sstream>

namespace zunotest {
namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    // getline yields no field after a final comma, so "a,b," would give two fields; this adds the
    // empty third.
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

bool ToInt(const std::string& s, int& value) {
    if (s.empty())
        return false;
    size_t used = 0;
    try {
        value = std::stoi(s, &used);
    } catch (...) {
        return false;
    }
    // stoi stops at the first character it can't use: "13x" gives 13 with used = 2 of 3, and is
    // refused.
    return used == s.size();
}

} // namespace

bool ParsePictureManifest(const std::string& text, std::vector<PictureEntry>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is read in binary mode, so a CRLF line still carries its carriage return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = SplitCsv(line);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (f.size() < 8) {
            error = where + "expected at least 8 fields";
            return false;
        }
        PictureEntry e;
        e.name = f[0];
        if (e.name.size() < 5 || e.name.compare(e.name.size() - 4, 4, ".png") != 0) {
            error = where + "name must end in .png";
            return false;
        }
        if (!ToInt(f[1], e.width) || !ToInt(f[2], e.height) || e.width <= 0 || e.height <= 0) {
            error = where + "bad size";
            return false;
        }
        // Four dashes mean no insets; a mix such as 10,-,110,113 goes to the else branch, where
        // ToInt fails on the dash.
        if (f[3] == "-" && f[4] == "-" && f[5] == "-" && f[6] == "-") {
            e.insets.reset();
        } else {
            Insets i;
            if (!ToInt(f[3], i.x) || !ToInt(f[4], i.y) || !ToInt(f[5], i.width) || !ToInt(f[6], i.height)) {
                error = where + "bad insets";
                return false;
            }
            e.insets = i;
        }
        if (f[7] != "yes" && f[7] != "no") {
            error = where + "tinted must be yes or no";
            return false;
        }
        e.tinted = f[7] == "yes";
        out.push_back(e);
    }
    return true;
}

bool LoadPictureManifest(const std::string& path, std::vector<PictureEntry>& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParsePictureManifest(text.str(), out, error);
}

} // namespace zunotest
