/*
 * Builds a desktop window with the given background and only a close button; closing only takes it
 * off the screen.
 */
#include "settings/SettingsWindow.h"

SettingsWindow::SettingsWindow (juce::Colour background)
    : juce::DocumentWindow ("Settings", background, juce::DocumentWindow::closeButton, true)
{
}

void SettingsWindow::closeButtonPressed()
{
    removeFromDesktop();
}
