#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Artwork of the tab-bar buttons. The single icons are drawn in black and recoloured by the
    caller; the two toggles get 100 × 100 images for their off and on states. */
namespace TabBarIcons
{
    std::unique_ptr<juce::Drawable> settings();
    std::unique_ptr<juce::Drawable> camera();
    std::unique_ptr<juce::Drawable> pluginWindow();
    std::unique_ptr<juce::Drawable> pluginList();
    std::unique_ptr<juce::Drawable> writeTextFile();

    /** Grey text in a grey-framed dark square, 100 × 100 pixels. */
    std::unique_ptr<juce::Drawable> toggleImage (const juce::String& text);
}
