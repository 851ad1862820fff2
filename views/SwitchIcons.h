#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The two-position slider switch of the views' controls: knob left (off) or right (on), grey. */
namespace SwitchIcons
{
    std::unique_ptr<juce::Drawable> createOff();
    std::unique_ptr<juce::Drawable> createOn();

    /** A button showing off / on (the caller keeps owning both drawables), toggling on each
        click, on a transparent background. */
    std::unique_ptr<juce::DrawableButton> makeSwitch (const juce::String& name, juce::Drawable* off, juce::Drawable* on);
}
