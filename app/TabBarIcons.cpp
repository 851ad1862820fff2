/*
 * Builds the tab bar's icons on a 100 × 100 design grid, plus text images for the two-state
 * buttons. Most icons are single black paths made through filled, using even-odd filling so inner
 * shapes cut holes and nested ones fill again. The text-file icon instead combines two paths in
 * fixed colours, and toggleImage renders its text into a bitmap.
 */
#include "app/TabBarIcons.h"

namespace TabBarIcons
{

// Wraps a path as a filled drawable. Black is the default, which the caller's colour replacement
// can find.
static std::unique_ptr<juce::Drawable> filled (const juce::Path& path, juce::Colour colour = juce::Colours::black)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (colour);
    return drawable;
}

std::unique_ptr<juce::Drawable> settings()
{
    // A cog: twelve teeth around a ring.
    juce::Path p;
    const int teeth = 12;
    const float outer = 48.0f, inner = 38.0f, cx = 50.0f, cy = 50.0f;

    // The 24 steps alternate between outer and inner radius, each covering 15°, so 12 steps form
    // the teeth and 12 the gaps. Angles start at the top and run clockwise, since y is cos
    // negated.
    for (int i = 0; i < teeth * 2; ++i)
    {
        auto r = (i % 2 == 0) ? outer : inner;
        auto a0 = juce::MathConstants<float>::twoPi * (float) i / (float) (teeth * 2);
        auto a1 = juce::MathConstants<float>::twoPi * (float) (i + 1) / (float) (teeth * 2);
        juce::Point<float> p0 (cx + r * std::sin (a0), cy - r * std::cos (a0));
        juce::Point<float> p1 (cx + r * std::sin (a1), cy - r * std::cos (a1));

        // Each step draws a short chord at its radius; the line to the next step's first point
        // forms the radial flank.
        if (i == 0) p.startNewSubPath (p0);
        else        p.lineTo (p0);
        p.lineTo (p1);
    }
    p.closeSubPath();
    p.addEllipse (cx - 15.0f, cy - 15.0f, 30.0f, 30.0f);
    // With even-odd filling, the central ellipse becomes a hole, leaving a toothed ring.
    p.setUsingNonZeroWinding (false);
    return filled (p);
}

std::unique_ptr<juce::Drawable> camera()
{
    juce::Path p;
    p.addRoundedRectangle (5.0f, 28.0f, 90.0f, 62.0f, 8.0f);
    p.addRectangle (32.0f, 16.0f, 36.0f, 14.0f);
    p.addEllipse (30.0f, 39.0f, 40.0f, 40.0f);
    p.addEllipse (40.0f, 49.0f, 20.0f, 20.0f);
    // Even-odd filling makes the larger lens circle a hole in the body, and the smaller one is
    // filled again inside it.
    p.setUsingNonZeroWinding (false);
    return filled (p);
}

std::unique_ptr<juce::Drawable> pluginWindow()
{
    juce::Path p;
    p.addRectangle (5.0f, 10.0f, 90.0f, 80.0f);
    p.addRectangle (12.0f, 30.0f, 76.0f, 53.0f);
    p.addRectangle (20.0f, 40.0f, 14.0f, 34.0f);   // a fader in the editor
    p.addRectangle (43.0f, 40.0f, 14.0f, 34.0f);
    p.addRectangle (66.0f, 40.0f, 14.0f, 34.0f);
    // Even-odd filling makes the inner rectangle a hole in the frame, and the three faders inside
    // it are filled again.
    p.setUsingNonZeroWinding (false);
    return filled (p);
}

std::unique_ptr<juce::Drawable> pluginList()
{
    juce::Path p;
    for (int row = 0; row < 4; ++row)
    {
        // Four rows 22 units apart, each with a dot and a bar, drawn with the default non-zero
        // winding since nothing overlaps.
        auto y = 12.0f + 22.0f * (float) row;
        p.addEllipse (6.0f, y, 14.0f, 14.0f);
        p.addRectangle (28.0f, y + 3.0f, 66.0f, 8.0f);
    }
    return filled (p);
}

std::unique_ptr<juce::Drawable> writeTextFile()
{
    // A sheet with lines of numbers; drawn in its own colours.
    auto group = std::make_unique<juce::DrawableComposite>();

    juce::Path sheet;
    sheet.startNewSubPath (15.0f, 5.0f);
    sheet.lineTo (65.0f, 5.0f);
    sheet.lineTo (85.0f, 25.0f);
    sheet.lineTo (85.0f, 95.0f);
    sheet.lineTo (15.0f, 95.0f);
    sheet.closeSubPath();
    auto sheetDrawable = filled (sheet, juce::Colour (0xffdddddd));
    group->addAndMakeVisible (sheetDrawable.release());

    juce::Path lines;
    for (int row = 0; row < 5; ++row)
        lines.addRectangle (25.0f, 30.0f + 12.0f * (float) row, row % 2 == 0 ? 50.0f : 38.0f, 5.0f);
    auto linesDrawable = filled (lines, juce::Colour (0xff555555));
    group->addAndMakeVisible (linesDrawable.release());

    // Sets the composite's box to the whole 100 × 100 grid, so the margins around the sheet are
    // kept when it is scaled.
    group->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
    return group;
}

std::unique_ptr<juce::Drawable> toggleImage (const juce::String& text)
{
    // A transparent bitmap. The inner scope ends the Graphics before the image is handed to the
    // drawable, so all drawing is finished by then.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff202020));
        g.fillRoundedRectangle (4.0f, 4.0f, 92.0f, 92.0f, 8.0f);
        g.setColour (juce::Colour (0xff999999));
        g.drawRoundedRectangle (4.0f, 4.0f, 92.0f, 92.0f, 8.0f, 5.0f);
        g.setFont (juce::Font (46.0f, juce::Font::bold));
        // The text is centred over the whole image at a fixed 46-point bold size, whatever its
        // length.
        g.drawText (text, image.getBounds(), juce::Justification::centred);
    }

    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

} // namespace TabBarIcons
