/*
 * Builds the grey slider-switch icons from two inline SVGs that differ only in the knob's x
 * position, and wraps a pair of them in a toggle button on a transparent background.
 */
#include "views/SwitchIcons.h"

#include <cstring>

namespace
{
    const char* switchOffSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
        "<rect x=\"1\" y=\"7\" width=\"22\" height=\"10\" rx=\"5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"
        "<circle cx=\"7\" cy=\"12\" r=\"3.5\" fill=\"#000000\"/></svg>";

    const char* switchOnSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
        "<rect x=\"1\" y=\"7\" width=\"22\" height=\"10\" rx=\"5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"
        "<circle cx=\"17\" cy=\"12\" r=\"3.5\" fill=\"#000000\"/></svg>";

    // Drawn in black, shown in grey on every colour scheme.
    std::unique_ptr<juce::Drawable> greyIcon (const char* svg)
    {
        // Parsed from the SVG text; a parse failure yields null, which is returned as is.
        auto drawable = juce::Drawable::createFromImageData (svg, std::strlen (svg));

        // Every pure black fill and stroke becomes mid grey, so both icons recolour the same way.
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colour (0xff000000), juce::Colour (0xff999999));

        return drawable;
    }
}

std::unique_ptr<juce::Drawable> SwitchIcons::createOff()    { return greyIcon (switchOffSvg); }
std::unique_ptr<juce::Drawable> SwitchIcons::createOn()     { return greyIcon (switchOnSvg); }

std::unique_ptr<juce::DrawableButton> SwitchIcons::makeSwitch (const juce::String& name, juce::Drawable* off, juce::Drawable* on)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
    // Off shows in the normal state and on while toggled on; the other states are left null.
    button->setImages (off, nullptr, nullptr, nullptr, on);
    button->setClickingTogglesState (true);
    button->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    return button;
}
