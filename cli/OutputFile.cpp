#include "cli/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Links followed before the path counts as a loop, as the kernel counts them. */
constexpr int maximumLinks = 40;

juce::Result failure (const juce::String& shownPath, int error)
{
    return juce::Result::fail ("cannot write " + shownPath + ": " + juce::String (std::strerror (error)));
}

bool writeAll (int fd, const char* data, size_t size, int& error)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            error = errno;
            return false;
        }

        if (written == 0)
        {
            error = EIO;
            return false;
        }

        data += written;
        size -= (size_t) written;
    }

    return true;
}

/** "dir/" of "dir/name", empty for a bare name (the working folder). */
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** Writes into the file as it stands: a device or a FIFO (`flags` 0), or a regular file
    that cannot be replaced (O_TRUNC). */
juce::Result writeInPlace (const std::string& target, int flags, const char* data, size_t size, const juce::String& shownPath)
{
    int fd = -1;

    do
        fd = ::open (target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return failure (shownPath, errno);

    int error = 0;
    writeAll (fd, data, size, error);

    if (::close (fd) != 0 && error == 0)
        error = errno;

    return error != 0 ? failure (shownPath, error) : juce::Result::ok();
}

/** Writes a temporary file beside `target` and renames it over `target`. `existing` is
    the regular file there now, or null when there is none. */
juce::Result replace (const std::string& target, const struct stat* existing, const char* data, size_t size,
                      const juce::String& shownPath)
{
    if (existing != nullptr && ::access (target.c_str(), W_OK) != 0)
        return failure (shownPath, errno);

    static std::atomic<unsigned> counter { 0 };

    // A short prefix of the name keeps the temporary name within the file system's limit.
    const auto stem = folderOf (target) + "." + nameOf (target).substr (0, 64) + "." + std::to_string (::getpid()) + ".";
    const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : 0666;
    std::string temporary;
    int fd = -1;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = stem + std::to_string (counter.fetch_add (1)) + ".tmp";
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);

        if (fd < 0 && errno != EEXIST)
        {
            // A file the caller may write, in a folder it may not: written over in place.
            if (existing != nullptr && (errno == EACCES || errno == EPERM))
                return writeInPlace (target, O_TRUNC, data, size, shownPath);

            return failure (shownPath, errno);
        }
    }

    if (fd < 0)
        return failure (shownPath, EEXIST);

    int error = 0;

    // A replaced file keeps its permissions (the umask trimmed them at open) and, where
    // allowed, its owner.
    if (existing != nullptr)
    {
        if (::fchmod (fd, mode) != 0)
            error = errno;

        [[maybe_unused]] const int owned = ::fchown (fd, existing->st_uid, existing->st_gid);
    }

    if (error == 0 && writeAll (fd, data, size, error) && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0 && ::rename (temporary.c_str(), target.c_str()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (temporary.c_str());
        return failure (shownPath, error);
    }

    return juce::Result::ok();
}
} // namespace

juce::Result OutputFile::write (const juce::String& path, const void* data, size_t size)
{
    if (path.isEmpty())
        return failure ("\"\"", ENOENT);

    const auto* bytes = static_cast<const char*> (data);
    std::string target = path.toStdString();

    // What the path leads to, through every link as the kernel follows them: a device or a
    // FIFO is opened by the path itself, which also covers links that name no file, such as
    // /dev/stdout → /proc/self/fd/1 → "pipe:[…]".
    struct stat followed {};
    const bool exists = ::stat (target.c_str(), &followed) == 0;

    if (! exists && errno != ENOENT)
        return failure (path, errno);

    if (exists && ! S_ISREG (followed.st_mode))
        return writeInPlace (target, 0, bytes, size, path);

    // A regular file, or none yet: found by name through the links, to be replaced there.
    for (int links = 0;; ++links)
    {
        struct stat status {};

        if (::lstat (target.c_str(), &status) != 0)
        {
            if (errno == ENOENT && ! exists)
                return replace (target, nullptr, bytes, size, path);

            // The links lead to the file only as the kernel follows them (an open file's
            // /proc/self/fd link, say): written over where it is.
            return exists ? writeInPlace (path.toStdString(), O_TRUNC, bytes, size, path) : failure (path, errno);
        }

        if (S_ISREG (status.st_mode))
        {
            if (exists && (status.st_dev != followed.st_dev || status.st_ino != followed.st_ino))
                return writeInPlace (path.toStdString(), O_TRUNC, bytes, size, path);

            return replace (target, &status, bytes, size, path);
        }

        if (! S_ISLNK (status.st_mode))
            return writeInPlace (target, 0, bytes, size, path);

        if (links >= maximumLinks)
            return failure (path, ELOOP);

        char link[PATH_MAX];
        const auto length = ::readlink (target.c_str(), link, sizeof (link));

        if (length <= 0)
            return failure (path, length < 0 ? errno : ENOENT);

        if ((size_t) length >= sizeof (link))
            return failure (path, ENAMETOOLONG);

        // A relative link is relative to the folder that holds it.
        const std::string destination (link, (size_t) length);
        target = destination.front() == '/' ? destination : folderOf (target) + destination;
    }
}

juce::Result OutputFile::write (const juce::String& path, const juce::String& text)
{
    return write (path, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result OutputFile::writeToDescriptor (int fd, const void* data, size_t size, const juce::String& shownName)
{
    int error = 0;

    if (! writeAll (fd, static_cast<const char*> (data), size, error))
        return failure (shownName, error);

    return juce::Result::ok();
}
