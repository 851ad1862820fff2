#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ParentTabComponent;

/**
    Saves what the visible analysis tab shows: a PNG screenshot of the window contents with the
    curves in it, or the curves as numbers in a text file.

    Each export comes as a function that writes to a given file (no dialog) and a wrapper that
    asks for the file first. A file that cannot be written is reported with a warning box.
*/
class Exporter
{
public:
    //==============================================================================
    /** The window contents from the top down to `height` (the version line stays out), with
        the view's current graph frame drawn where the graph lies. OpenGL draws the curves
        outside JUCE's painting, so the snapshot alone would lack them. Message thread; waits
        up to 5 s for the render thread. */
    static juce::Image createScreenshot (juce::Component& content, int height, ParentTabComponent& view);

    /** The file a PNG goes to: a name without extension gets ".png", any other is kept. */
    static juce::File pngFileFor (const juce::File& chosen);

    /** Writes the image as PNG to pngFileFor (chosen), replacing an existing file. False (after
        a warning box) when the file cannot be written. */
    static bool writePng (const juce::Image& image, const juce::File& chosen);

    /** Takes the screenshot, then asks "Save as PNG file..." and writes it. Nothing without a view. */
    static void saveScreenshot (juce::Component& content, int height, ParentTabComponent* view);

    //==============================================================================
    /** The file a text export goes to: always the extension ".txt". */
    static juce::File textFileFor (const juce::File& chosen);

    /** The view's curves for slot 1, slot 2 and the hardware path (each live one, in this
        order): per curve a header "Graph #i from …" and one line "x y" per point in the
        view's axis units, five decimals, CR LF. */
    static juce::String formatCurves (ParentTabComponent& view);

    /** Writes formatCurves (view) to textFileFor (chosen), replacing its contents. False (after
        a warning box) when the file cannot be written. */
    static bool writeCurves (ParentTabComponent& view, const juce::File& chosen);

    /** Asks "Select output file" and writes the view's curves there. Nothing without a view. */
    static void writeTextFile (ParentTabComponent* view);

private:
    static void showWriteFailure (const juce::File&);
};
