#include "patch/PatchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "patch/PatchXmlDocument.h"
#include "patch/PatchesDirectory.h"

namespace ZunoCtrl {

namespace {

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd; }
    // Closes now; false when closing reported an error (a write that failed late).
    bool Close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }

private:
    int fd;
};

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A name for the temporary file that no other save in this or another process uses
// at the same time: the process id, a counter and the clock.
std::string TemporaryName()
{
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::string(PatchSaveTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ull);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool ReadPatchFile(const std::string& path, std::string& contents, std::string& error, bool followLinks)
{
    // Non-blocking, so that a FIFO in its place cannot hang the caller; a regular
    // file reads the same either way.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW)));
    if (fd.Get() < 0) {
        error = errno == ENOENT ? "no such file" : errno == ELOOP ? "a symbolic link, not a patch" : ErrnoText(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const std::size_t limit = PatchXmlDocument::MaxBytes;
    const auto tooLarge = "larger than " + std::to_string(limit >> 20) + " MB, more than a patch can be";
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        error = tooLarge;
        return false;
    }
    std::string data;
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    // The file may grow while it is read: read to its end, but never past the limit.
    for (;;) {
        if (have == data.size()) {
            if (data.size() > limit) {
                error = tooLarge;
                return false;
            }
            data.resize(data.size() + 4096);
        }
        const ssize_t n = ::read(fd.Get(), &data[have], data.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoText(errno);
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    data.resize(have);
    if (data.size() > limit) {
        error = tooLarge;
        return false;
    }
    contents = std::move(data);
    return true;
}

bool WritePatchFileAtomically(const std::string& path, std::string_view contents, std::string& error)
{
    const std::string directory = DirectoryOf(path);
    std::string temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = directory + "/" + TemporaryName();
        // Mode 0666 less the umask, as any newly saved file gets.
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST)
            break;
    }
    if (raw < 0) {
        error = "cannot create a file in " + directory + ": " + ErrnoText(errno);
        return false;
    }
    FileDescriptor fd(raw);
    auto fail = [&](const std::string& what) {
        error = what + ": " + ErrnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    };
    if (!WriteAll(fd.Get(), contents))
        return fail("cannot write " + temporary);
    if (::fsync(fd.Get()) != 0)
        return fail("cannot flush " + temporary);
    if (!fd.Close())
        return fail("cannot write " + temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("cannot replace " + path);
    // Makes the rename itself durable; the patch is complete either way.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return true;
}

} // namespace ZunoCtrl
