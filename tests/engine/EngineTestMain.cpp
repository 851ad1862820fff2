#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Change messages need a message manager; nothing here opens a window or a display.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
