/*
 * Turns resource names into paths by probing the search directories on disk at each call, and logs
 * a failed load once, while the lookup itself signals failure only by an empty string.
 */
#include "engine/ResourcePaths.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unordered_set>

namespace zeng {

ResourcePaths* ResourcePaths::getInstance() {
    static ResourcePaths instance;
    return &instance;
}

void ResourcePaths::addSearchPath(const std::string& directory) {
    if (directory.empty()) return;
    if (std::find(_searchPaths.begin(), _searchPaths.end(), directory) == _searchPaths.end())
        _searchPaths.push_back(directory);
}

void ResourcePaths::setSearchPaths(const std::vector<std::string>& directories) {
    _searchPaths = directories;
}

static bool regularFileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResourcePaths::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return std::string();
    if (name[0] == '/') return regularFileExists(name) ? name : std::string();
    for (const std::string& dir : _searchPaths) {
        std::string path = dir;
        if (path.back() != '/') path += '/';
        path += name;
        if (regularFileExists(path)) return path;
    }
    // The bare name, relative to the working directory, is tried last, so a file in a search
    // directory wins over one of the same name there.
    if (regularFileExists(name)) return name;
    return std::string();
}

void reportMissingResource(const char* kind, const std::string& name) {
    static std::unordered_set<std::string> reported;
    // insert yields true only for a new pair of kind and name, so repeated failures print nothing.
    if (reported.insert(std::string(kind) + ":" + name).second)
        std::fprintf(stderr, "zeng: cannot load %s \"%s\"\n", kind, name.c_str());
}

} // namespace zeng
