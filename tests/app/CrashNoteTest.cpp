// The line a fatal signal leaves in the log: what it says for each step, on which thread, and
// that the process still dies by its signal after writing it.
#include <gtest/gtest.h>
#include "context/CrashNote.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    /** A temporary log file and a descriptor the note writes to. */
    struct LogFile
    {
        // The log is opened for appending, as the note's target. When opening fails, descriptor
        // stays −1 and the destructor closes nothing.
        LogFile()  { descriptor = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644); }
        ~LogFile() { if (descriptor >= 0) ::close (descriptor); }

        juce::String text() const { return file.getFile().loadFileAsString(); }

        juce::TemporaryFile file { ".txt" };
        int descriptor = -1;
    };

    using Step = CrashNote::Step;

    // what labels the case in the trace. setUp drives the note into a state. onStepThread picks
    // whether the line is written from the thread that ran setUp or from a new one. expected is
    // the text after the timestamp.
    struct Case
    {
        const char* what;
        std::function<void (CrashNote&)> setUp;
        bool onStepThread;
        const char* expected;
    };

    // On the thread that ran the steps, a current step is reported. On any other thread the step
    // is ignored and the loaded slots are reported as processing. Setting a slot to an empty name
    // clears it.
    const Case cases[] = {
        { "nothing loaded", [] (CrashNote&) {}, true, "Crash (SIGSEGV) with no plugin loaded" },
        { "loading", [] (CrashNote& n) { n.beginStep (1, "Faulty", Step::loading); }, true,
          "Crash (SIGSEGV) while loading \"Faulty\" into slot 1" },
        { "preparing beside a running slot", [] (CrashNote& n) { n.setLoaded (1, "A"); n.setLoaded (2, "B"); n.beginStep (2, "B", Step::preparing); }, true,
          "Crash (SIGSEGV) while preparing \"B\" in slot 2" },
        { "editor", [] (CrashNote& n) { n.setLoaded (2, "B"); n.beginStep (2, "B", Step::openingEditor); }, true,
          "Crash (SIGSEGV) while opening the editor of \"B\" in slot 2" },
        { "state", [] (CrashNote& n) { n.beginStep (1, "A", Step::restoringState); }, true,
          "Crash (SIGSEGV) while restoring the state of \"A\" in slot 1" },
        { "closing the editor", [] (CrashNote& n) { n.setLoaded (1, "A"); n.beginStep (1, "A", Step::closingEditor); }, true,
          "Crash (SIGSEGV) while closing the editor of \"A\" in slot 1" },
        { "unloading", [] (CrashNote& n) { n.setLoaded (1, "A"); n.beginStep (1, "A", Step::unloading); }, true,
          "Crash (SIGSEGV) while unloading \"A\" from slot 1" },
        { "an ended step", [] (CrashNote& n) { n.beginStep (1, "A", Step::loading); n.endStep(); n.setLoaded (1, "A"); }, true,
          "Crash (SIGSEGV) with \"A\" in slot 1 loaded, outside any plugin step" },
        { "processing, both slots", [] (CrashNote& n) { n.setLoaded (1, "A"); n.setLoaded (2, "B"); n.beginStep (2, "B", Step::openingEditor); }, false,
          "Crash (SIGSEGV) while processing \"A\" in slot 1 and \"B\" in slot 2" },
        { "processing, slot 2 alone", [] (CrashNote& n) { n.setLoaded (1, "A"); n.setLoaded (2, "B"); n.setLoaded (1, {}); }, false,
          "Crash (SIGSEGV) while processing \"B\" in slot 2" },
    };
}

TEST (CrashNoteTest, WritesOneLineNamingThePluginAndTheStepOnTheRightThread)
{
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CrashNote note;
        c.setUp (note);
        // describeCrash only builds the text. The checks below compare it with what writeCrashLine
        // actually writes to the descriptor.
        EXPECT_EQ (note.describeCrash (SIGSEGV, c.onStepThread), c.expected);

        LogFile log;
        note.useDescriptor (log.descriptor);

        if (c.onStepThread)
            note.writeCrashLine (SIGSEGV);
        else
            std::thread ([&note] { note.writeCrashLine (SIGSEGV); }).join();

        note.writeCrashLine (SIGABRT);      // a second signal (an abort after the fault) adds nothing

        const auto text = log.text();
        // Exactly one line, ended by CR LF, with no other line breaks inside it.
        ASSERT_TRUE (text.endsWith ("\r\n")) << text;
        const auto line = text.trimEnd();
        EXPECT_FALSE (line.containsAnyOf ("\r\n")) << text;

        // The line starts with a millisecond timestamp, which must lie within a minute of now,
        // followed by a space and the description.
        const auto stamp = line.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (stamp.containsOnly ("0123456789")) << line;
        EXPECT_NEAR ((double) stamp.getLargeIntValue(), (double) juce::Time::currentTimeMillis(), 60000.0) << line;
        EXPECT_EQ (line.fromFirstOccurrenceOf (" ", false, false), c.expected);
    }
}

TEST (CrashNoteTest, NamesEachFatalSignal)
{
    const std::pair<int, const char*> signals[] = { { SIGSEGV, "SIGSEGV" }, { SIGBUS, "SIGBUS" }, { SIGFPE, "SIGFPE" },
                                                    { SIGILL, "SIGILL" }, { SIGABRT, "SIGABRT" } };
    CrashNote note;
    note.setLoaded (1, "A");

    for (auto& [number, name] : signals)
        EXPECT_EQ (note.describeCrash (number, false), "Crash (" + juce::String (name) + ") while processing \"A\" in slot 1");
}

TEST (CrashNoteTest, ALongNameIsCutAtACharacterAndTheLineStillEnds)
{
    juce::String name;
    // 400 characters of two UTF-8 bytes each, 800 bytes in all, so cutting the line at a byte
    // count could split a character.
    for (int i = 0; i < 400; ++i)
        name << juce::String::charToString ((juce::juce_wchar) 0x00e9);    // two bytes in UTF-8

    CrashNote note;
    note.setLoaded (1, name);
    note.setLoaded (2, name);
    note.beginStep (2, name, Step::loading);

    LogFile log;
    note.useDescriptor (log.descriptor);
    note.writeCrashLine (SIGSEGV);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (log.file.getFile().loadFileAsData (bytes));
    // The whole file must still be valid UTF-8, so the cut fell between characters.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString ((const char*) bytes.getData(), (int) bytes.getSize()));

    const auto text = log.text();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 1);
    // The name appears as its first 100 characters followed directly by the closing quote, so it
    // was cut at 100 characters.
    EXPECT_TRUE (text.contains ("while loading \"" + name.substring (0, 100) + "\" into slot 2"));
}

namespace
{
    // Global, because the crash handler gets only the signal and has no other way to reach the
    // note.
    CrashNote* childNote = nullptr;

    void crashHandler (void* signal)
    {
        // The signal number arrives as the handler's pointer argument.
        const auto signalNumber = (int) (juce::pointer_sized_int) signal;
        childNote->writeCrashLine (signalNumber);
        CrashNote::dieBySignal (signalNumber);
    }
}

TEST (CrashNoteTest, TheProcessStillDiesByItsSignalAfterTheLine)
{
    // JUCE's crash routine would end the process with SIGKILL after the handler; the handler
    // must end it by the signal itself. The child only calls async-signal-safe functions.
    for (int signalNumber : { SIGSEGV, SIGABRT, SIGFPE })
    {
        SCOPED_TRACE (signalNumber);
        CrashNote note;
        note.beginStep (1, "Faulty", Step::loading);

        LogFile log;
        note.useDescriptor (log.descriptor);
        childNote = &note;

        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // A zero core-size limit, so the signals raised on purpose leave no core files.
            const rlimit noCore { 0, 0 };
            ::setrlimit (RLIMIT_CORE, &noCore);
            childNote->recordStepsOfThisThread();       // the child's only thread has an id of its own
            juce::SystemStats::setApplicationCrashHandler (crashHandler);
            ::raise (signalNumber);
            ::_exit (0);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // The child must end by the signal itself, not by _exit(0) or by any other signal.
        ASSERT_TRUE (WIFSIGNALED (status)) << "exit status " << WEXITSTATUS (status);
        EXPECT_EQ (WTERMSIG (status), signalNumber);

        const auto lines = juce::StringArray::fromLines (log.text().trimEnd());
        ASSERT_EQ (lines.size(), 1) << log.text();
        // Because the child recorded its own thread, the line describes the loading step, as
        // describeCrash does for the step thread.
        EXPECT_TRUE (lines[0].endsWith (note.describeCrash (signalNumber, true))) << lines[0];
    }
}
