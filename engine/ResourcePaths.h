#pragma once
// Where the engine finds pictures and fonts named by relative file names: an
// ordered list of search directories. Interface thread only.
#include <string>
#include <vector>

namespace zeng {

class ResourcePaths {
public:
    static ResourcePaths* getInstance();
    void addSearchPath(const std::string& directory);
    void setSearchPaths(const std::vector<std::string>& directories);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    // Absolute or existing relative names are returned as they are; otherwise the
    // first search directory holding the file wins. Empty when nothing is found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

private:
    std::vector<std::string> _searchPaths;
};

// Reports a missing resource on standard error, once per kind and name.
void reportMissingResource(const char* kind, const std::string& name);

} // namespace zeng
