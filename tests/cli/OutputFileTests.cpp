// Output files of the measurer: what the path names is written, and never replaced unless it
// is a regular file; every failure is "cannot write <path>: <reason>". First OutputFile alone,
// then every writer of the built measurer (--json, --out, --png) against the same targets.

#include "cli/OutputFile.h"
#include "tests/cli/MeasureRun.h"

#include <ReferencePluginPaths.h>
#include "testplugins/ReferencePluginBehaviour.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
juce::String systemMessage (int error)
{
    return std::strerror (error);
}

struct stat statusOf (const juce::String& path, bool followLinks = false)
{
    struct stat status {};

    if ((followLinks ? ::stat (path.toRawUTF8(), &status) : ::lstat (path.toRawUTF8(), &status)) != 0)
        status.st_mode = 0;

    return status;
}

bool isCharacterDevice (const juce::String& path)  { return S_ISCHR (statusOf (path).st_mode); }
bool isFifo (const juce::String& path)             { return S_ISFIFO (statusOf (path).st_mode); }
bool isLink (const juce::String& path)             { return S_ISLNK (statusOf (path).st_mode); }
bool isRegular (const juce::String& path)          { return S_ISREG (statusOf (path).st_mode); }

juce::String contentOf (const juce::String& path)
{
    juce::MemoryBlock bytes;
    juce::File (path).loadFileAsData (bytes);
    return bytes.toString();
}

/** A fresh folder, removed (made writable again first) at the end. */
struct Folder
{
    Folder()                        { folder.createDirectory(); }
    ~Folder()                       { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); folder.deleteRecursively(); }
    juce::String path (const char* name) const  { return folder.getChildFile (name).getFullPathName(); }

    /** Every name in a folder below this one, hidden ones included: no temporary file may
        stay behind. */
    juce::StringArray names (const char* subfolder = "") const
    {
        juce::StringArray result;

        if (auto* directory = ::opendir (folder.getChildFile (subfolder).getFullPathName().toRawUTF8()))
        {
            while (auto* entry = ::readdir (directory))
                result.add (entry->d_name);

            ::closedir (directory);
        }

        return result;
    }

    juce::File folder = juce::File::createTempFile ("klanquist-output");
};

/** A character device like /dev/null (1, 3) or /dev/full (1, 7) that the test may damage.
    As root the real ones must never be at stake, so a private node is made with mknod; other
    users cannot replace the real ones, which then serve. Empty when neither works. */
juce::String privateDevice (const Folder& folder, const char* name, unsigned minor)
{
    const auto real = juce::String ("/dev/") + name;

    if (::geteuid() != 0)
        return real;

    const auto path = folder.path (name);

    if (::mknod (path.toRawUTF8(), S_IFCHR | 0666, ::makedev (1, minor)) != 0)
        return {};

    // A folder on a file system mounted nodev holds the node but refuses to open it.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY);

    if (fd < 0)
    {
        ::unlink (path.toRawUTF8());
        return {};
    }

    ::close (fd);
    return path;
}

/** A FIFO with its read end open before anyone writes, so that a writer's open returns at
    once and what it writes waits in the pipe (up to the pipe's 64 KiB) until collect()
    reads it. Nothing here blocks: a writer that replaced the FIFO instead leaves it empty. */
class FifoCatcher
{
public:
    explicit FifoCatcher (juce::String p) : path (std::move (p))
    {
        ::mkfifo (path.toRawUTF8(), 0600);
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK);
    }

    ~FifoCatcher()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const     { return fd >= 0; }

    /** What the writers wrote so far. */
    std::string collect()
    {
        std::string received;
        char buffer[4096];

        for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
            received.append (buffer, (size_t) got);

        return received;
    }

private:
    juce::String path;
    int fd = -1;
};
} // namespace

//==============================================================================
TEST (OutputFile, RegularFilesAreReplacedWholeAndLinksFollowed)
{
    Folder folder;
    const auto file = folder.path ("result.json");
    const auto subfolderFile = folder.path ("sub/kept.txt");
    juce::File (subfolderFile).create();

    struct Case
    {
        const char* name;
        std::function<juce::String()> prepare;    // returns the path handed to OutputFile
        const char* written;                      // where the bytes must end up ("" : the path itself)
        std::function<void (const juce::String&)> check;
    };

    const Case cases[] = {
        { "new file", [&] { return file; }, "", [] (const juce::String& path) { EXPECT_TRUE (isRegular (path)); } },
        { "existing file keeps its permissions",
          [&] { juce::File (file).replaceWithText ("old and much longer than the new text"); ::chmod (file.toRawUTF8(), 0640); return file; },
          "", [] (const juce::String& path) { EXPECT_EQ (statusOf (path).st_mode & 07777, 0640u); } },
        { "symlink to a file",
          [&] { ::symlink (subfolderFile.toRawUTF8(), folder.path ("link").toRawUTF8()); return folder.path ("link"); },
          "sub/kept.txt", [&] (const juce::String& path) { EXPECT_TRUE (isLink (path)); } },
        { "relative symlink through a linked folder",
          [&] { ::symlink ("sub", folder.path ("dirlink").toRawUTF8());
                ::symlink ("kept.txt", folder.path ("sub/relative").toRawUTF8());
                return folder.path ("dirlink/relative"); },
          "sub/kept.txt", [&] (const juce::String&) { EXPECT_TRUE (isLink (folder.path ("sub/relative"))); } },
        { "dangling symlink creates its target",
          [&] { ::symlink ("created.txt", folder.path ("dangling").toRawUTF8()); return folder.path ("dangling"); },
          "created.txt", [&] (const juce::String& path) { EXPECT_TRUE (isLink (path)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.prepare();
        const auto text = juce::String ("written for ") + c.name + "\n";

        const auto result = OutputFile::write (path, text);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto target = juce::String (c.written).isEmpty() ? path : folder.path (c.written);
        EXPECT_EQ (contentOf (target), text);
        EXPECT_TRUE (isRegular (target));
        c.check (path);

        // No temporary file left beside the target.
        for (const auto* subfolder : { "", "sub" })
            for (const auto& name : folder.names (subfolder))
                EXPECT_FALSE (name.endsWith (".tmp")) << "left behind: " << name;
    }

    // A relative path is taken from the working folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.folder.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (OutputFile::write ("relative.txt", juce::String ("here")).wasOk());
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (contentOf (folder.path ("relative.txt")), "here");
}

TEST (OutputFile, FailuresNameThePathAndTheReason)
{
    Folder folder;
    juce::File (folder.path ("a-folder")).createDirectory();
    ::symlink ("loop-b", folder.path ("loop-a").toRawUTF8());
    ::symlink ("loop-a", folder.path ("loop-b").toRawUTF8());

    struct Case { const char* name; juce::String path; int error; };

    const Case cases[] = {
        { "missing folder",   folder.path ("no-such-folder/out.txt"), ENOENT },
        { "a folder",         folder.path ("a-folder"),               EISDIR },
        { "a link loop",      folder.path ("loop-a"),                 ELOOP },
        { "below a file",     folder.path ("a-file/out.txt"),         ENOTDIR },
    };

    juce::File (folder.path ("a-file")).replaceWithText ("x");

    for (const auto& c : cases)
    {
        const auto result = OutputFile::write (c.path, juce::String ("text"));
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), "cannot write " + c.path + ": " + systemMessage (c.error)) << c.name;
    }

    EXPECT_TRUE (juce::File (folder.path ("a-folder")).isDirectory());
    EXPECT_TRUE (isLink (folder.path ("loop-a")));
}

TEST (OutputFile, DevicesAreWrittenInPlaceAndTheirErrorsSeen)
{
    Folder folder;
    const auto null = privateDevice (folder, "null", 3);
    const auto full = privateDevice (folder, "full", 7);

    if (null.isEmpty() || full.isEmpty())
        GTEST_SKIP() << "no device node can be made here (running as root without mknod, or a nodev folder)";

    ::symlink (full.toRawUTF8(), folder.path ("link-to-full").toRawUTF8());

    struct Case { const char* name; juce::String path; juce::String device; int error; };

    const Case cases[] = {
        { "null device",     null,                         null, 0 },
        { "full device",     full,                         full, ENOSPC },
        { "link to full",    folder.path ("link-to-full"), full, ENOSPC },
    };

    for (const auto& c : cases)
    {
        const auto result = OutputFile::write (c.path, juce::String ("some bytes"));

        if (c.error == 0)
            EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), "cannot write " + c.path + ": " + systemMessage (c.error)) << c.name;

        EXPECT_TRUE (isCharacterDevice (c.device)) << c.name << ": the device was replaced";
    }

    EXPECT_TRUE (isLink (folder.path ("link-to-full")));
}

TEST (OutputFile, FifoIsWrittenInPlace)
{
    Folder folder;
    const auto path = folder.path ("pipe");
    FifoCatcher fifo (path);
    ASSERT_TRUE (fifo.isOpen());
    const juce::String text ("through the pipe\n");

    const auto result = OutputFile::write (path, text);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (fifo.collect(), text.toStdString());
    EXPECT_TRUE (isFifo (path));

    // An anonymous pipe through its /proc/self/fd link, the way /dev/stdout reaches one: the
    // link names no file, the pipe is written all the same.
    int anonymous[2] = { -1, -1 };
    ASSERT_EQ (::pipe (anonymous), 0);
    const auto throughProc = "/proc/self/fd/" + juce::String (anonymous[1]);
    const auto viaLink = OutputFile::write (throughProc, text);
    EXPECT_TRUE (viaLink.wasOk()) << viaLink.getErrorMessage();
    ::close (anonymous[1]);
    char received[64] = {};
    EXPECT_EQ (::read (anonymous[0], received, sizeof (received) - 1), (ssize_t) text.length());
    EXPECT_EQ (juce::String (received), text);
    ::close (anonymous[0]);

    // A reader that is gone: a failed write with a message, not a dead measurer.
    int pipeEnds[2] = { -1, -1 };
    ASSERT_EQ (::pipe (pipeEnds), 0);
    ::close (pipeEnds[0]);
    const auto previous = ::signal (SIGPIPE, SIG_IGN);
    const auto closed = OutputFile::writeToDescriptor (pipeEnds[1], "x", 1, "standard output");
    ::signal (SIGPIPE, previous);
    ::close (pipeEnds[1]);
    EXPECT_EQ (closed.getErrorMessage(), "cannot write standard output: " + systemMessage (EPIPE));
}

TEST (OutputFile, ReadOnlyFolderAndFileAreRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through any permission";

    Folder folder;
    const auto readOnly = folder.path ("locked.txt");
    juce::File (readOnly).replaceWithText ("keep me");
    ::chmod (readOnly.toRawUTF8(), 0444);
    const auto inFolder = folder.path ("new.txt");
    ::chmod (folder.folder.getFullPathName().toRawUTF8(), 0555);

    for (const auto& path : { readOnly, inFolder })
    {
        const auto result = OutputFile::write (path, juce::String ("text"));
        EXPECT_EQ (result.getErrorMessage(), "cannot write " + path + ": " + systemMessage (EACCES));
    }

    EXPECT_EQ (contentOf (readOnly), "keep me");
    EXPECT_FALSE (juce::File (inFolder).exists());
}

//==============================================================================
TEST (MeasureCliOutput, EveryWriterReportsFailuresAndSparesItsTarget)
{
    Folder folder;
    const auto full = privateDevice (folder, "full", 7);
    const auto null = privateDevice (folder, "null", 3);
    const auto missing = folder.path ("no-such-folder/file");
    const auto linkTarget = folder.path ("target.txt");
    juce::File (linkTarget).replaceWithText ("old");
    ::symlink (linkTarget.toRawUTF8(), folder.path ("link").toRawUTF8());

    const juce::StringArray measure { "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                      "--analysis", "linear-impulse" };

    struct Case { const char* option; juce::String path; int exitCode; int error; };

    std::vector<Case> cases {
        { "--out",  missing,              1, ENOENT },
        { "--png",  missing,              1, ENOENT },
        { "--json", missing,              1, ENOENT },
        { "--out",  folder.path ("link"), 0, 0 },
        { "--json", "/dev/stdout",        0, 0 },
    };

    if (full.isNotEmpty() && null.isNotEmpty())
    {
        cases.push_back ({ "--json", full, 1, ENOSPC });
        cases.push_back ({ "--out",  full, 1, ENOSPC });
        cases.push_back ({ "--png",  null, 0, 0 });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " " + c.path);
        auto arguments = measure;
        arguments.addArray ({ c.option, c.path });

        // The JSON on standard output says what happened to the other files.
        if (juce::String (c.option) != "--json")
            arguments.addArray ({ "--json", "-" });

        const auto run = MeasureRun::runPlain (arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;

        if (c.error != 0)
        {
            const auto message = "cannot write " + c.path + ": " + systemMessage (c.error);
            EXPECT_TRUE (run.output.contains ("klanquist-measure: " + message)) << run.output;

            if (juce::String (c.option) != "--json")
            {
                const auto json = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false)
                                                               .upToLastOccurrenceOf ("}", true, false));
                EXPECT_EQ (json["status"].toString(), "failed") << run.output;
                EXPECT_EQ (json["message"].toString(), message) << run.output;
                EXPECT_EQ ((int) json["exitCode"], 1) << run.output;
            }
        }
        else if (c.path == "/dev/stdout")
        {
            EXPECT_EQ (juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false))["status"].toString(), "ok") << run.output;
        }
    }

    EXPECT_TRUE (isLink (folder.path ("link")));
    EXPECT_TRUE (contentOf (linkTarget).startsWith ("Graph #"));

    if (full.isNotEmpty())
    {
        EXPECT_TRUE (isCharacterDevice (full));
        EXPECT_TRUE (isCharacterDevice (null));
    }

    // A CI step reading the JSON through a FIFO.
    const auto pipe = folder.path ("pipe");
    FifoCatcher fifo (pipe);
    ASSERT_TRUE (fifo.isOpen());
    auto arguments = measure;
    arguments.addArray ({ "--json", pipe });
    const auto run = MeasureRun::runPlain (arguments);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (juce::String (fifo.collect()));
    EXPECT_EQ (json["status"].toString(), "ok");
    EXPECT_TRUE (isFifo (pipe));
}
