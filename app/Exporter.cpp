/*
 * Exports the current view as a PNG or as a text file of its curves. Each export is two steps: a
 * save dialog picks a file, then a writer adjusts its extension, writes through a buffered stream,
 * and shows a warning on failure. The screenshot overlays a separately rendered graph frame on a
 * component snapshot. The text export copies each live engine's curves under the curve lock,
 * converts them to axis values and formats them.
 */
#include "app/Exporter.h"
#include "app/AppGlobals.h"
#include "analysis/CurveTextFormat.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

namespace
{
    constexpr int streamBufferSize = 16384;

    std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title)
    {
        return std::make_unique<juce::FileChooser> (title, juce::File(), juce::String(), true);
    }

    constexpr int saveFlags = juce::FileBrowserComponent::saveMode
                            | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting;
}

//==============================================================================
juce::Image Exporter::createScreenshot (juce::Component& content, int height, ParentTabComponent& view)
{
    // The snapshot covers the content's full width and only the given height.
    auto image = content.createComponentSnapshot ({ 0, 0, content.getWidth(), height }, true, 1.0f);
    auto& graph = *view.openGLGraph;

    // A hidden graph draws nothing on screen (the 2-D sweep shows its image there instead):
    // the snapshot is the picture.
    if (graph.getWidth() <= 0 || graph.getHeight() <= 0 || ! graph.isVisible())
        return image;

    auto frame = graph.renderExportImage (5000);

    // Without a frame the graph area keeps what the snapshot painted there.
    if (! frame.isValid())
        frame = juce::Image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);

    // Maps the graph's bounds into the content's coordinates. drawImage scales the frame to that
    // area if their sizes differ.
    const auto area = content.getLocalArea (&graph, graph.getLocalBounds());
    juce::Graphics g (image);
    g.drawImage (frame, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, 0, frame.getWidth(), frame.getHeight());
    return image;
}

juce::File Exporter::pngFileFor (const juce::File& chosen)
{
    // Adds .png only when there is no extension; a chosen name with any other extension is kept as
    // it is.
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension ("png") : chosen;
}

bool Exporter::writePng (const juce::Image& image, const juce::File& chosen)
{
    const auto file = pngFileFor (chosen);

    // Deleting first matters because a FileOutputStream opened on an existing file writes at its
    // end.
    if (file.exists())
        file.deleteFile();

    bool written = false;
    {
        // The stream closes at the end of this block, before any warning is shown.
        juce::FileOutputStream stream (file, streamBufferSize);

        if (stream.openedOk())
        {
            juce::PNGImageFormat png;
            written = png.writeImageToStream (image, stream);
            stream.flush();
            // Success needs both the encoder's result and a good stream status after flushing.
            written = written && stream.getStatus().wasOk();
        }
    }

    if (! written)
        showWriteFailure (file);

    return written;
}

void Exporter::saveScreenshot (juce::Component& content, int height, ParentTabComponent* view)
{
    if (view == nullptr)
        return;

    // The snapshot comes first, so the dialog is never in the picture.
    auto image = createScreenshot (content, height, *view);

    auto chooser = makeChooser ("Save as PNG file...");

    // showDialog blocks until the user chooses; a cancel writes nothing.
    if (chooser->showDialog (saveFlags, nullptr))
        writePng (image, chooser->getResult());
}

//==============================================================================
juce::File Exporter::textFileFor (const juce::File& chosen)
{
    // Always replaces the extension: curves.csv becomes curves.txt.
    return chosen.withFileExtension ("txt");
}

juce::String Exporter::formatCurves (ParentTabComponent& view)
{
    using Format = analysis::CurveTextFormat;
    // The engine at position t of the live threads is labelled with the source at the same
    // position.
    const Format::Source sourceOrder[] = { Format::Source::firstSlot, Format::Source::secondSlot, Format::Source::hardware };

    std::vector<Format::SourceCurves> sources;
    auto threads = view.getLiveThreads();

    for (size_t t = 0; t < threads.size(); ++t)
    {
        // An engine whose last block held NaN or infinity has no curves to export.
        if (threads[t] == nullptr || threads[t]->nonFiniteSamples.load() > 0)
            continue;

        ParentTabComponent::Curves curves;
        {
            // The view's curve buffer is shared with the render thread: copy it before letting go.
            const juce::ScopedLock sl (curveComputationLock);
            // Only the first numCurves are this engine's: the buffer may still hold a curve of an
            // engine with more channels.
            int numCurves = 0;
            auto& computed = view.calculateCurves (numCurves, threads[t].get());
            // The count is clamped to the buffer's size before copying.
            curves.assign (computed.begin(), computed.begin() + juce::jlimit (0, (int) computed.size(), numCurves));
        }

        Format::SourceCurves source;
        source.source = sourceOrder[t];

        for (auto& curve : curves)
        {
            analysis::Curve converted;
            converted.reserve (curve.size());

            for (auto p : curve)
            {
                // toAxisValues rewrites p's coordinates in place; p is a loop copy.
                view.toAxisValues (p.x, p.y);
                converted.push_back ({ p.x, p.y });
            }

            source.curves.push_back (std::move (converted));
        }

        sources.push_back (std::move (source));
    }

    return juce::String (Format::toText (sources));
}

bool Exporter::writeCurves (ParentTabComponent& view, const juce::File& chosen)
{
    const auto file = textFileFor (chosen);
    // The text is formatted before the stream opens.
    const auto text = formatCurves (view);
    bool written = false;

    {
        juce::FileOutputStream stream (file, streamBufferSize);

        if (stream.openedOk())
        {
            // Rewinding and truncating replace any previous contents, since the stream opens at
            // the end of an existing file.
            stream.setPosition (0);
            stream.truncate();
            // Written as 8-bit text without a byte order mark, keeping the text's own line
            // endings.
            stream.writeText (text, false, false, nullptr);
            stream.flush();
            written = stream.getStatus().wasOk();
        }
    }

    if (! written)
        showWriteFailure (file);

    return written;
}

void Exporter::writeTextFile (ParentTabComponent* view)
{
    if (view == nullptr)
        return;

    auto chooser = makeChooser ("Select output file");

    if (chooser->showDialog (saveFlags, nullptr))
        writeCurves (*view, chooser->getResult());
}

//==============================================================================
void Exporter::showWriteFailure (const juce::File& file)
{
    // Both writers report failure here, giving the full path.
    showWarningBox ("Could not write the file",
                    "Please check that the folder exists and is writable:\n" + file.getFullPathName());
}
