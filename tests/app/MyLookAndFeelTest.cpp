/*
 * Paints a toggle button through MyLookAndFeel into an offscreen image and measures what was drawn
 * by colour. The tick box is located by the red given to tickDisabledColourId and the text by the
 * lime given to textColourId, each as the bounding box of matching pixels, first enabled and then
 * disabled. A second test checks that getLabelFont ignores an ordinary label's own font height but
 * keeps it for the label named PluginNameLabel.
 */
#include <gtest/gtest.h>
#include "app/MyLookAndFeel.h"

namespace
{
    /** Bounding box of the pixels of one colour in an image. */
    juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour colour)
    {
        // The box stays an empty default rectangle when no pixel matches, which the disabled check
        // below relies on through isEmpty.
        juce::Rectangle<int> box;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == colour)
                {
                    // The first match starts a 1 × 1 box and later ones grow it by union, so
                    // matches at (2, 2) and (35, 35) give x 2, y 2, width 34, height 34.
                    box = any ? box.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    any = true;
                }
        return box;
    }

    // The look-and-feel is detached again before the button goes out of scope, so the button ends
    // without a pointer to lf.
    juce::Image paintToggle (juce::LookAndFeel& lf, int height, bool enabled)
    {
        juce::ToggleButton toggle ("Toggle");
        toggle.setLookAndFeel (&lf);
        toggle.setSize (400, height);
        toggle.setEnabled (enabled);
        // Red is set for the disabled tick colour, yet the enabled painting is also searched for
        // red, so the box outline must use this colour in both states.
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::red);
        toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::lime);

        juce::Image image (juce::Image::ARGB, 400, height, true);
        juce::Graphics g (image);
        // drawToggleButton is called directly, not highlighted and not pressed, so only the
        // look-and-feel's drawing lands in the image.
        lf.drawToggleButton (g, toggle, false, false);
        toggle.setLookAndFeel (nullptr);
        return image;
    }
}

TEST (MyLookAndFeel, ToggleButtonsScaleTheirTickBoxAndTextWithTheirHeight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MyLookAndFeel lf;

    // 40 pixels high: box 0.75 · 40 · 1.1 = 33 at (2, 2) with a 2-pixel outline; text 30 points from x = 43.
    auto image = paintToggle (lf, 40, true);
    // Each edge is allowed one pixel either way, which absorbs antialiasing on the outline.
    auto box = boundsOfColour (image, juce::Colours::red);
    EXPECT_NEAR (box.getX(), 1, 1);
    EXPECT_NEAR (box.getY(), 1, 1);
    EXPECT_NEAR (box.getRight(), 36, 1);
    EXPECT_NEAR (box.getBottom(), 36, 1);

    // Antialiased glyph pixels are rarely exactly lime, so strongly green, weakly red pixels are
    // copied into a white mask that boundsOfColour can match exactly; the red box fails the red
    // test and stays out.
    juce::Image text (juce::Image::ARGB, 400, 40, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y).getGreen() > 128 && image.getPixelAt (x, y).getRed() < 64)
                text.setPixelAt (x, y, juce::Colours::white);
    auto glyphs = boundsOfColour (text, juce::Colours::white);
    EXPECT_GE (glyphs.getX(), 42);          // the text area starts at 43; antialiasing may touch 42
    EXPECT_GT (glyphs.getHeight(), 18);     // far above the stock 15-point ceiling

    // Disabled: same box, text at half opacity.
    auto disabled = paintToggle (lf, 40, false);
    EXPECT_EQ (boundsOfColour (disabled, juce::Colours::red), box);
    // At half opacity over a transparent background no pixel is exactly lime any more.
    EXPECT_TRUE (boundsOfColour (disabled, juce::Colours::lime).isEmpty());
}

TEST (MyLookAndFeel, LabelsUseTwelvePointsExceptThePluginNameLabel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MyLookAndFeel lf;

    juce::Label ordinary ("anything"), pluginName ("PluginNameLabel");
    ordinary.setFont (30.0f);
    pluginName.setFont (18.0f);

    // The label was given 30 points, so a result of 12 shows the look-and-feel overrides it.
    EXPECT_FLOAT_EQ (lf.getLabelFont (ordinary).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (pluginName).getHeight(), 18.0f);
}
