/*
 * Works out where user data and resources live, from environment variables, the home directory and
 * the program's own location, and wraps common file operations. File system errors are taken as
 * error codes and come back as false or an empty string. A resource lookup builds the directory
 * list afresh on each call and takes the first directory that holds the file.
 */
#include "platform/FileUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace zuno {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = Env("HOME");
    // An empty HOME counts as unset, and the password database is asked instead.
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir)
            return pw->pw_dir;
    return {};
}

std::string ExecutableDirectory() {
    std::error_code ec;
    // On Linux this link leads to the running program, whatever the working directory is.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

} // namespace

std::string GetUserDataDirectory() {
    std::string dir = Env("ZUNOCTRL_DATA_DIR");
    if (!dir.empty())
        return dir;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return (fs::path(xdg) / "zunoctrl").string();
    return (fs::path(HomeDirectory()) / ".local" / "share" / "zunoctrl").string();
}

bool CreateDirectory(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the outcome, because create_directories also returns false when the directory
    // already exists.
    return fs::is_directory(path, ec);
}

bool ListFilesInDirectory(const std::string& dir, std::vector<std::string>& files) {
    files.clear();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        // A separate error code lets an entry whose type cannot be read be skipped without failing
        // the whole listing. Links to regular files are listed too.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            files.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return true;
}

bool DoesFileExist(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    // The check follows symbolic links but remove does not: for a link to a regular file, the link
    // goes and its target stays.
    if (path.empty() || !fs::is_regular_file(path, ec))
        return false;
    return fs::remove(path, ec);
}

std::vector<std::string> GetResourceDirectories() {
    std::vector<std::string> dirs;
    std::string fromEnv = Env("ZUNOCTRL_RESOURCES");
    // Placed first, so its files win over those of the same name in the directories added below.
    if (!fromEnv.empty())
        dirs.push_back(fromEnv);
#ifdef ZUNO_INSTALL_RESOURCE_DIR
    const char* installedDir = ZUNO_INSTALL_RESOURCE_DIR;
#else
    const char* installedDir = "share/zunoctrl/resources";
#endif
    // <prefix>/bin/zunoctrl finds <prefix>/share/zunoctrl/resources.
    std::string installed;
    const std::string exeDir = ExecutableDirectory();
    // From /usr/bin/zunoctrl, exeDir is /usr/bin, its parent /usr, and a relative installedDir
    // gives /usr/share/zunoctrl/resources. An absolute installedDir replaces the prefix
    // altogether.
    if (!exeDir.empty())
        installed = (fs::path(exeDir).parent_path() / installedDir).lexically_normal().string();
    std::error_code ec;
    if (!installed.empty() && fs::is_directory(installed, ec)) {
        // An installed program reads only what was installed with it: the build
        // tree it came from may hold other pictures by now, or be gone.
        dirs.push_back(installed);
        return dirs;
    }
#ifdef ZUNO_BUILD_RESOURCE_DIR
    dirs.push_back(ZUNO_BUILD_RESOURCE_DIR);
#endif
    // Not a directory at this point, but still listed last as a candidate.
    if (!installed.empty())
        dirs.push_back(installed);
    return dirs;
}

std::string GetDirectoryForFile(const std::string& name, const std::string& extension) {
    const std::string file = extension.empty() ? name : name + "." + extension;
    const auto dirs = GetResourceDirectories();
    std::error_code ec;
    for (const auto& dir : dirs) {
        fs::path candidate = fs::path(dir) / file;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    }
    if (dirs.empty())
        return file;
    // A file found nowhere still yields a path, in the first directory, so a non-empty result does
    // not mean that the file exists.
    return (fs::path(dirs.front()) / file).string();
}

} // namespace zuno
