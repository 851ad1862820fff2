/*
 * Renders the data sheet into one software image: layout computes where every table cell and plot
 * sits from the number of columns, and paint draws the title, conditions, figures table and the
 * plots into those rectangles. drawPlot is shared by every plot; it maps values through a log or
 * linear axis, draws grid, labels and legend, and clips the curves to the plot area. encodePng
 * turns the finished image into PNG bytes. Layout and paint both walk SpecSheet::getRows() in the
 * same order, so the cell positions computed in one line up with the row labels drawn in the
 * other.
 */
#include "views/SpecSheetPicture.h"
#include "measurements/SpecSheet.h"

#include <cmath>

namespace SpecSheetPicture
{

namespace
{
    // Page geometry in pixels; layout and paint both use these so the cells one places match the
    // row bands the other paints.
    constexpr int pageWidth = 1400;
    constexpr int margin = 40;
    constexpr int rowHeight = 24;
    constexpr int plotHeight = 420;
    constexpr int labelWidth = 360;

    const juce::Colour ink (0xff202020), grid (0xffdddddd), faint (0xff808080);
    // Two colours, picked with c % 2, so a third column would reuse the first colour.
    const juce::Colour columnColours[] { juce::Colour (0xff1f5fbf), juce::Colour (0xffd0501a) };
    // Eight colours, one per harmonic order from H2 at index 0 to H9 at index 7.
    const juce::Colour harmonicColours[] { juce::Colour (0xff1f77b4), juce::Colour (0xffff7f0e), juce::Colour (0xff2ca02c),
                                           juce::Colour (0xffd62728), juce::Colour (0xff9467bd), juce::Colour (0xff8c564b),
                                           juce::Colour (0xffe377c2), juce::Colour (0xff7f7f7f) };

    // One curve of a plot; an empty label keeps it out of the legend, and dashed strokes it in
    // 6-on, 4-off dashes.
    struct Series
    {
        std::vector<juce::Point<double>> points;
        juce::Colour colour;
        juce::String label;
        bool dashed = false;
    };

    // Value range of a plot; with logX the x range must lie above zero, since toX divides by xMin
    // and takes logarithms.
    struct Axes
    {
        bool logX = true;
        double xMin, xMax, yMin, yMax;
        juce::String xLabel, yLabel;
    };

    // Reads a JSON array of [x, y] pairs; an entry that is not a two-element array or has a void
    // member is dropped, not turned into a gap.
    std::vector<juce::Point<double>> pointsOf (const juce::var& list)
    {
        std::vector<juce::Point<double>> points;

        if (const auto* array = list.getArray())
            for (const auto& p : *array)
                if (p.size() == 2 && ! p[0].isVoid() && ! p[1].isVoid())
                    points.push_back ({ (double) p[0], (double) p[1] });

        return points;
    }

    void drawPlot (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const Axes& axes,
                   const std::vector<Series>& series)
    {
        g.setColour (ink);
        g.setFont (17.0f);
        g.drawText (title, area.removeFromTop (26), juce::Justification::centredLeft);
        // Leaves 60 px at the left for y labels and 40 px below for the x labels and axis title.
        auto plot = area.withTrimmedLeft (60).withTrimmedBottom (40).withTrimmedRight (10).toFloat();

        auto toX = [&] (double x)
        {
            // Fraction of the way across; on a log axis from 10 to 20000, x = 1000 gives log(100)
            // / log(2000), about 0.61.
            const double t = axes.logX ? std::log (x / axes.xMin) / std::log (axes.xMax / axes.xMin)
                                       : (x - axes.xMin) / (axes.xMax - axes.xMin);
            return plot.getX() + (float) t * plot.getWidth();
        };
        auto toY = [&] (double y)
        {
            // y is clamped to the range first, so values off the scale are drawn along the top or
            // bottom edge rather than outside.
            const double t = (juce::jlimit (axes.yMin, axes.yMax, y) - axes.yMin) / (axes.yMax - axes.yMin);
            return plot.getBottom() - (float) t * plot.getHeight();
        };

        g.setFont (13.0f);

        // Grid: decades (and 2, 5) on a log axis, tenths on a linear one; y in steps of a tenth.
        if (axes.logX)
        {
            // Decades start at 1 and lines fall at 1, 2 and 5 times each decade, skipping those
            // outside the range; from 20 to 20000 the first line is 20 and the last 20000, and
            // labels from 1000 up are shown in thousands, such as 2k.
            for (double decade = 1.0; decade <= axes.xMax; decade *= 10.0)
                for (const double m : { 1.0, 2.0, 5.0 })
                {
                    const double x = decade * m;

                    if (x < axes.xMin || x > axes.xMax)
                        continue;

                    g.setColour (grid);
                    g.drawVerticalLine ((int) toX (x), plot.getY(), plot.getBottom());
                    g.setColour (faint);
                    g.drawText (x >= 1000.0 ? juce::String (x / 1000.0) + "k" : juce::String (x),
                                juce::Rectangle<float> (toX (x) - 30.0f, plot.getBottom() + 2.0f, 60.0f, 16.0f),
                                juce::Justification::centred);
                }
        }
        else
        {
            // Eleven lines split the range into tenths; from -60 to 0 that is a line every 6 dB.
            for (int i = 0; i <= 10; ++i)
            {
                const double x = axes.xMin + i * (axes.xMax - axes.xMin) / 10.0;
                g.setColour (grid);
                g.drawVerticalLine ((int) toX (x), plot.getY(), plot.getBottom());
                g.setColour (faint);
                g.drawText (juce::String (x, 0), juce::Rectangle<float> (toX (x) - 30.0f, plot.getBottom() + 2.0f, 60.0f, 16.0f),
                            juce::Justification::centred);
            }
        }

        for (int i = 0; i <= 10; ++i)
        {
            const double y = axes.yMin + i * (axes.yMax - axes.yMin) / 10.0;
            g.setColour (grid);
            g.drawHorizontalLine ((int) toY (y), plot.getX(), plot.getRight());
            g.setColour (faint);
            // One decimal only when the range spans less than 10, e.g. labels 0.3 apart on a
            // 3-unit range; otherwise whole numbers.
            g.drawText (juce::String (y, std::abs (axes.yMax - axes.yMin) < 10.0 ? 1 : 0),
                        juce::Rectangle<float> (plot.getX() - 58.0f, toY (y) - 8.0f, 54.0f, 16.0f), juce::Justification::centredRight);
        }

        g.setColour (ink);
        g.drawRect (plot, 1.0f);
        g.drawText (axes.xLabel, juce::Rectangle<float> (plot.getX(), plot.getBottom() + 20.0f, plot.getWidth(), 18.0f),
                    juce::Justification::centred);
        g.drawText (axes.yLabel, juce::Rectangle<float> (plot.getX() + 6.0f, plot.getY() + 4.0f, 200.0f, 16.0f),
                    juce::Justification::centredLeft);

        // Legend at the top right, then the curves clipped to the plot.
        float legendY = plot.getY() + 6.0f;

        // Entries stack downward 17 px apart from the top right, each a short colour bar beside
        // its label.
        for (const auto& s : series)
        {
            if (s.label.isEmpty())
                continue;

            g.setColour (s.colour);
            g.fillRect (juce::Rectangle<float> (plot.getRight() - 230.0f, legendY + 6.0f, 24.0f, 3.0f));
            g.setColour (ink);
            g.drawText (s.label, juce::Rectangle<float> (plot.getRight() - 200.0f, legendY, 195.0f, 16.0f),
                        juce::Justification::centredLeft);
            legendY += 17.0f;
        }

        // The save state restores the clip when this scope ends, so later drawing on the same
        // Graphics is not confined to this plot.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.toNearestInt());

        for (const auto& s : series)
        {
            juce::Path path;
            bool started = false;

            for (const auto& p : s.points)
            {
                // A non-finite y, or an x not above zero on a log axis, ends the current sub-path,
                // so the curve shows a gap instead of a line across the missing point.
                if (! std::isfinite (p.y) || (axes.logX && ! (p.x > 0.0)))
                {
                    started = false;
                    continue;
                }

                const juce::Point<float> q (toX (p.x), toY (p.y));

                if (! started)
                    path.startNewSubPath (q);
                else
                    path.lineTo (q);

                started = true;
            }

            g.setColour (s.colour);

            if (s.dashed)
            {
                juce::Path dashedPath;
                const float dashes[] { 6.0f, 4.0f };
                // A dashed series becomes a filled outline of the dashes; a solid one is stroked
                // directly at the same 1.8 px width.
                juce::PathStrokeType (1.8f).createDashedStroke (dashedPath, path, dashes, 2);
                g.fillPath (dashedPath);
            }
            else
            {
                g.strokePath (path, juce::PathStrokeType (1.8f));
            }

            // Single points (a harmonic measured at one tone only) as dots.
            for (const auto& p : s.points)
                if (std::isfinite (p.y) && s.points.size() < 64)
                    g.fillEllipse (toX (p.x) - 2.5f, toY (p.y) - 2.5f, 5.0f, 5.0f);
        }
    }
}

//==============================================================================
Layout layout (const std::vector<SpecSheetText::Column>& columns)
{
    // Places the figures table, then the response plot, the harmonics plots and the THD+N plot
    // from top to bottom; value cells share the width right of the labels equally, so two columns
    // get (1400 - 80 - 360) / 2 = 480 px each.
    Layout l;
    l.width = pageWidth;
    // At least one so the widths stay defined with no columns; then no cells are made, but one
    // harmonics rectangle still is.
    const int numColumns = juce::jmax (1, (int) columns.size());
    const int valueWidth = (pageWidth - 2 * margin - labelWidth) / numColumns;
    // The first row starts below the title, conditions and column heads, at 40 + 90 + 24 = 154.
    int y = margin + 90 + rowHeight;   // title, conditions, column heads

    for (const auto& row : SpecSheet::getRows())
    {
        for (int c = 0; c < (int) columns.size(); ++c)
        {
            Cell cell;
            cell.name = row.name;
            cell.column = c;
            cell.text = SpecSheetText::formatCell (columns[(size_t) c].sheet, row.name);
            cell.bounds = { margin + labelWidth + c * valueWidth, y, valueWidth, rowHeight };
            l.cells.push_back (cell);
        }

        y += rowHeight;
    }

    y += 30;
    l.response = { margin, y, pageWidth - 2 * margin, plotHeight };
    y += plotHeight + 20;

    // Harmonics plots sit side by side; each but the last loses 10 px at its right as a gap.
    const int harmonicsWidth = (pageWidth - 2 * margin) / numColumns;

    for (int c = 0; c < numColumns; ++c)
        l.harmonics.push_back ({ margin + c * harmonicsWidth, y, harmonicsWidth - (c + 1 < numColumns ? 10 : 0), plotHeight });

    y += plotHeight + 20;
    l.thdnOverLevel = { margin, y, pageWidth - 2 * margin, plotHeight };
    // The height ends one margin below the THD+N plot, so the image size depends only on the
    // number of rows.
    l.height = y + plotHeight + margin;
    return l;
}

juce::Image paint (const std::vector<SpecSheetText::Column>& columns)
{
    const auto l = layout (columns);
    // An RGB image with no alpha, cleared and then filled white below.
    juce::Image image (juce::Image::RGB, l.width, l.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (ink);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    juce::StringArray names;

    for (const auto& column : columns)
        names.add (column.title);

    g.drawText ("Data sheet: " + names.joinIntoString ("  vs  "), margin, margin, pageWidth - 2 * margin, 32,
                juce::Justification::centredLeft);

    g.setFont (12.5f);
    g.setColour (faint);

    // One conditions line per column, 18 px apart, prefixed with the title only when there are two
    // or more columns, squeezed onto one line down to 0.6 of its width.
    for (int c = 0; c < (int) columns.size(); ++c)
        g.drawFittedText ((columns.size() > 1 ? columns[(size_t) c].title + ": " : juce::String())
                              + SpecSheetText::describeConditions (columns[(size_t) c].sheet),
                          margin, margin + 38 + c * 18, pageWidth - 2 * margin, 18, juce::Justification::centredLeft, 1, 0.6f);

    // The table: a label per row, a value per column, the reason beside a missing value.
    const int headY = margin + 90;
    g.setFont (juce::Font (15.0f, juce::Font::bold));

    // Column heads are drawn once per column by picking the cells of the first row, whose bounds
    // give each column's x and width.
    for (const auto& cell : l.cells)
        if (cell.name == SpecSheet::getRows().front().name)
        {
            g.setColour (columnColours[cell.column % 2]);
            g.drawText (columns[(size_t) cell.column].title, cell.bounds.getX(), headY, cell.bounds.getWidth() - 8, rowHeight,
                        juce::Justification::centredLeft);
        }

    int rowIndex = 0;

    for (const auto& row : SpecSheet::getRows())
    {
        // Row i sits one row below the heads, the same y layout gave its cells.
        const int y = headY + rowHeight * (1 + rowIndex);

        if (rowIndex % 2 == 0)
        {
            g.setColour (juce::Colour (0xfff4f6f8));
            g.fillRect (margin, y, pageWidth - 2 * margin, rowHeight);
        }

        g.setColour (ink);
        g.setFont (15.0f);
        g.drawText (juce::String (row.label) + (juce::String (row.unit).isEmpty() ? juce::String() : " (" + juce::String (row.unit) + ")"),
                    margin + 6, y, labelWidth - 10, rowHeight, juce::Justification::centredLeft);
        ++rowIndex;
    }

    for (const auto& cell : l.cells)
    {
        const auto reason = SpecSheetText::reasonFor (columns[(size_t) cell.column].sheet, cell.name);
        g.setColour (ink);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        // The value takes its own width plus 10 px, capped at the cell width less 8, so the reason
        // can start right after it.
        const int textWidth = juce::jmin (cell.bounds.getWidth() - 8, 10 + g.getCurrentFont().getStringWidth (cell.text));
        g.drawText (cell.text, cell.bounds.getX(), cell.bounds.getY(), textWidth, cell.bounds.getHeight(),
                    juce::Justification::centredLeft);

        if (reason.isNotEmpty())
        {
            g.setColour (faint);
            g.setFont (12.0f);
            g.drawFittedText (reason, cell.bounds.getX() + textWidth + 4, cell.bounds.getY(),
                              cell.bounds.getWidth() - textWidth - 12, cell.bounds.getHeight(), juce::Justification::centredLeft, 1, 0.8f);
        }
    }

    // The plots.
    const double nyquist = columns.empty() ? 24000.0 : (double) columns.front().sheet["sampleRate"] / 2.0;
    // Each channel of each column becomes one response and one THD+N series; when a sheet has more
    // than one channel, the first is labelled L and any other R and drawn dashed in the same
    // colour.
    std::vector<Series> response, thdn;

    for (int c = 0; c < (int) columns.size(); ++c)
    {
        const auto& sheet = columns[(size_t) c].sheet;
        const auto* channels = sheet["channels"].getArray();

        for (int ch = 0; channels != nullptr && ch < channels->size(); ++ch)
        {
            const auto suffix = channels->size() > 1 ? (ch == 0 ? " L" : " R") : "";
            response.push_back ({ pointsOf ((*channels)[ch]["response"]), columnColours[c % 2], columns[(size_t) c].title + suffix, ch > 0 });
            thdn.push_back ({ pointsOf ((*channels)[ch]["thdnOverLevel"]), columnColours[c % 2],
                              "THD+N " + columns[(size_t) c].title + suffix, ch > 0 });
        }
    }

    // 30 dB of range, its top above the highest gain.
    double highest = 0.0;

    for (const auto& s : response)
        for (const auto& p : s.points)
            if (std::isfinite (p.y))
                highest = juce::jmax (highest, p.y);

    // The top of the 30 dB response scale is the next multiple of 3 at least 1 dB above the
    // highest finite gain, and since highest starts at 0 it is never below 3: a peak of 4.2 dB
    // gives ceil(5.2 / 3) * 3 = 6, so the plot spans -24 to 6 dB.
    const double top = std::ceil ((highest + 1.0) / 3.0) * 3.0;
    // The x axis runs to half the first column's sample rate when that exceeds 20 kHz, else to 20
    // kHz; with no columns the half rate is taken as 24000.
    drawPlot (g, l.response, "Magnitude response (impulse at -20 dBFS)", { true, 10.0, juce::jmax (20000.0, nyquist), top - 30.0, top, "Hz", "dB" },
              response);

    for (int c = 0; c < (int) columns.size(); ++c)
    {
        std::vector<Series> harmonics;
        const auto rows = columns[(size_t) c].sheet["harmonics"];

        for (int order = 2; order <= 9; ++order)
        {
            // Each order's series gets one point per harmonics row at the row's nominalHz; a void
            // value becomes NaN, which drawPlot shows as a gap.
            Series s { {}, harmonicColours[order - 2], "H" + juce::String (order) };

            if (const auto* array = rows.getArray())
                for (const auto& row : *array)
                {
                    const auto value = row[juce::Identifier ("h" + juce::String (order) + "Db")];
                    s.points.push_back (juce::Point<double> ((double) row["nominalHz"], value.isVoid() ? std::nan ("") : (double) value));
                }

            harmonics.push_back (std::move (s));
        }

        drawPlot (g, l.harmonics[(size_t) c], "Harmonics at -1 dBFS re the fundamental: " + columns[(size_t) c].title,
                  { true, 20.0, 20000.0, -180.0, 0.0, "Hz (1/3-octave tones)", "dB" }, harmonics);
    }

    // The tone in the title comes from the first column's toneHz, or 997.0 when there are no
    // columns.
    drawPlot (g, l.thdnOverLevel, "THD+N of the " + juce::String ((double) (columns.empty() ? 997.0 : (double) columns.front().sheet["toneHz"]), 1)
                                      + " Hz tone against input level",
              { false, -60.0, 0.0, -160.0, 0.0, "input level (dBFS)", "dB re fundamental" }, thdn);

    return image;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock block;

    // An invalid image gives an empty block, and so does a failed write.
    if (! image.isValid())
        return block;

    // The false flag makes the stream write over the block from its start instead of appending.
    juce::MemoryOutputStream stream (block, false);
    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return {};

    // Flushing trims the block to the bytes written before it is returned.
    stream.flush();
    return block;
}

} // namespace SpecSheetPicture
