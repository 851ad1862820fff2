#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <fftw3.h>
#include <string>
#include <unistd.h>

// Each test case runs in a process of its own, and every engine measures FFTW plans for its
// three block lengths (about a second of CPU). The planner's wisdom is kept in a file of the
// build folder, so that only the first process pays; a missing or half-written file is simply
// replanned. Written through a rename so that parallel test processes never read half a file.
namespace
{
    const char* const wisdomFile = "engine_tests.fftw-wisdom";

    void saveWisdom()
    {
        const auto temporary = std::string (wisdomFile) + "." + std::to_string (getpid());

        if (fftw_export_wisdom_to_filename (temporary.c_str()) != 0)
            std::rename (temporary.c_str(), wisdomFile);
        else
            std::remove (temporary.c_str());
    }
}

// Change messages need a message manager; nothing here opens a window or a display.
int main (int argc, char** argv)
{
    fftw_import_wisdom_from_filename (wisdomFile);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    saveWisdom();
    return result;
}
