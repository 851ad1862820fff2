/*
 * Draws buttons, toggle buttons and tick boxes, and picks label fonts, by overriding four of
 * LookAndFeel_V4's hooks. A button's fill comes from its background colour, adjusted for focus,
 * enablement and press or hover state. Its outline uses the combo-box outline colour, and any side
 * joined to a neighbour gets square corners. A toggle button sizes its tick box and text from its
 * own height and draws the box through drawTickBox, so that method's look applies to both.
 */
#include "app/MyLookAndFeel.h"

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto cornerSize = 3.0f;
    // Inset by half a pixel so the 1-pixel outline, stroked centred on the edge, lies wholly
    // inside the component instead of being half clipped.
    auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // A focused button has its saturation multiplied by 1.3 and an unfocused one by 0.9; a
    // disabled button is drawn at half alpha.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressing moves the colour further toward contrast (0.2) than hovering does (0.05); when both
    // flags are set, the pressed amount is used.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (baseColour);

    auto flatOnLeft   = button.isConnectedOnLeft();
    auto flatOnRight  = button.isConnectedOnRight();
    auto flatOnTop    = button.isConnectedOnTop();
    auto flatOnBottom = button.isConnectedOnBottom();

    // Only a button joined to a neighbour needs the per-corner path; a free-standing one uses the
    // plain all-rounded rectangle.
    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        // A corner is rounded only when neither of the two sides meeting there is connected. For
        // example, a button connected on the left gets square top-left and bottom-left corners and
        // rounded right ones.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  cornerSize, cornerSize,
                                  ! (flatOnLeft || flatOnTop),
                                  ! (flatOnRight || flatOnTop),
                                  ! (flatOnLeft || flatOnBottom),
                                  ! (flatOnRight || flatOnBottom));
        g.fillPath (path);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Text and tick box scale with the button: a button 20 pixels high gets a 15-point font and a
    // 16.5-pixel tick box.
    auto fontSize = (float) button.getHeight() * 0.75f;
    auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 2.0f, 2.0f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // Disabled text keeps its colour but is drawn at 0.5 opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels right of the rounded tick width and stays 2 pixels off the right
    // edge. It may use up to 10 lines.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10)
                                             .withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void MyLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                 float x, float y, float w, float h, bool ticked,
                                 bool /*isEnabled*/, bool /*highlighted*/, bool /*down*/)
{
    juce::Rectangle<float> tickBounds (x, y, w, h);

    // The box outline always uses the disabled tick colour, ticked or not; only the tick itself
    // takes tickColourId.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (tickBounds, 4.0f, 2.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        auto tick = getTickShape (0.75f);
        // The tick is inset 4 units on the left and right and 5 on the top and bottom. jmax clamps
        // the size at zero, so a box narrower than 8 or shorter than 10 gives an empty area rather
        // than a negative one.
        juce::Rectangle<float> tickArea (x + 4.0f, y + 5.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 10.0f));
        // Passing false to the fit does not keep proportions, so the tick stretches with the box's
        // shape.
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, false));
    }
}

juce::Font MyLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label named PluginNameLabel keeps whatever font it was given; every other label gets 12
    // points, whatever its own setting.
    if (label.getName() == "PluginNameLabel")
        return label.getFont();

    return juce::Font (12.0f);
}
