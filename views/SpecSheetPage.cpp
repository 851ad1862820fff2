/*
 * Builds the data sheet as one HTML string from the plug-in columns and optional PNG bytes: a
 * heading and the conditions of each column, a figures table with one row per SpecSheet row, a
 * harmonics table per column, the inline picture, and the sheets as hidden JSON. Every value cell
 * goes through valueCell, which stamps the figure's JSON name, column index and exact JSON value
 * as data attributes, so a program can read the numbers without parsing the formatted text. All
 * text passes through escape before it enters the markup.
 */
#include "views/SpecSheetPage.h"
#include "measurements/SpecSheet.h"

namespace SpecSheetPage
{

namespace
{
    // Replaces the four characters that can break element text or a double-quoted attribute; the
    // ampersand goes first so the entities added after it are not escaped again, e.g. "<" becomes
    // "&lt;" and not "&amp;lt;".
    juce::String escape (const juce::String& text)
    {
        return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    }

    /** The exact value of a figure as JSON writes it, or "null". */
    juce::String exactValue (const juce::var& object, const juce::String& name)
    {
        const auto value = object[juce::Identifier (name)];
        // A missing property is a void var and is written as the literal null; anything else is
        // JSON on one line (the true flag), e.g. 0.5 gives "0.5", so it fits in an attribute.
        return value.isVoid() ? juce::String ("null") : juce::JSON::toString (value, true);
    }

    // One td for figure `name` of `object`: data-name carries `shownName`, which can be a path
    // such as harmonics[3].h2Db, data-column the column index, data-value the exact JSON value,
    // and the body the formatted `text`.
    juce::String valueCell (const juce::var& object, const juce::String& name, int column, const juce::String& shownName,
                            const juce::String& text)
    {
        // The figure's `<name>Reason` property, empty when absent; when present it follows the
        // text in a grey span.
        const auto reason = object[juce::Identifier (name + "Reason")].toString();
        juce::String cell;
        cell << "<td data-name=\"" << escape (shownName) << "\" data-column=\"" << column << "\" data-value=\""
             << escape (exactValue (object, name)) << "\">" << escape (text);

        if (reason.isNotEmpty())
            cell << " <span class=\"reason\">" << escape (reason) << "</span>";

        return cell + "</td>";
    }
}

// Columns are written in order, so the index c in data-column matches the position in `columns`
// and in the trailing JSON array; an empty png block leaves out the picture section.
juce::String html (const std::vector<SpecSheetText::Column>& columns, const juce::MemoryBlock& png)
{
    juce::String page;
    juce::StringArray names;

    for (const auto& column : columns)
        names.add (column.title);

    // The page is XHTML, hence the xmlns and the self-closed meta and img; the title joins the
    // column titles with " vs ", e.g. "A vs B".
    page << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n"
         << "<title>Data sheet: " << escape (names.joinIntoString (" vs ")) << "</title>\n"
         << "<style>body{font-family:sans-serif;margin:2em;color:#202020}table{border-collapse:collapse;margin:1em 0}"
            "td,th{padding:3px 10px;text-align:left;border-bottom:1px solid #ddd}th{background:#eef}"
            ".reason{color:#808080;font-size:small}img{max-width:100%}</style>\n</head>\n<body>\n"
         << "<h1>Data sheet: " << escape (names.joinIntoString (" vs ")) << "</h1>\n";

    for (const auto& column : columns)
        page << "<p class=\"conditions\">" << escape (column.title) << ": " << escape (SpecSheetText::describeConditions (column.sheet))
             << "</p>\n";

    // The figures: a row per figure, a column per plug-in.
    page << "<table id=\"figures\">\n<tr><th>Figure</th>";

    for (const auto& column : columns)
        page << "<th class=\"plugin\">" << escape (column.title) << "</th>";

    page << "</tr>\n";

    for (const auto& row : SpecSheet::getRows())
    {
        // The unit is appended in brackets only when it is not empty, e.g. label Gain with unit dB
        // gives "Gain (dB)".
        page << "<tr><th>" << escape (row.label) << (juce::String (row.unit).isEmpty() ? juce::String() : " (" + escape (row.unit) + ")")
             << "</th>";

        // Here data-name is the plain row name, since these figures sit at the top level of each
        // sheet.
        for (int c = 0; c < (int) columns.size(); ++c)
            page << valueCell (columns[(size_t) c].sheet, row.name, c, row.name, SpecSheetText::formatCell (columns[(size_t) c].sheet, row.name));

        page << "</tr>\n";
    }

    page << "</table>\n";

    // The harmonics of each plug-in, first channel.
    for (int c = 0; c < (int) columns.size(); ++c)
    {
        // The heading level comes from each sheet's harmonicsLevelDbfs with no decimals; a missing
        // value converts to 0.
        page << "<h2>Harmonics at " << juce::String ((double) columns[(size_t) c].sheet["harmonicsLevelDbfs"], 0)
             << " dBFS, dB re the fundamental: " << escape (columns[(size_t) c].title) << "</h2>\n"
             << "<table class=\"harmonics\" data-column=\"" << c << "\">\n<tr><th>Tone (Hz)</th>";

        // Heads H2 to H9, the same orders read below as h2Db to h9Db.
        for (int order = 2; order <= 9; ++order)
            page << "<th>H" << order << "</th>";

        page << "</tr>\n";

        // A sheet without a harmonics array gets only the header row.
        if (const auto* rows = columns[(size_t) c].sheet["harmonics"].getArray())
            for (int i = 0; i < rows->size(); ++i)
            {
                const auto& row = (*rows)[i];
                page << "<tr>" << valueCell (row, "frequencyHz", c, "harmonics[" + juce::String (i) + "].frequencyHz",
                                             SpecSheetText::formatFigure (row, "frequencyHz"));

                for (int order = 2; order <= 9; ++order)
                {
                    const auto name = "h" + juce::String (order) + "Db";
                    // The name carries the row index, e.g. row 3's second harmonic becomes
                    // harmonics[3].h2Db, so each cell points back into the JSON.
                    page << valueCell (row, name, c, "harmonics[" + juce::String (i) + "]." + name, SpecSheetText::formatFigure (row, name));
                }

                page << "</tr>\n";
            }

        page << "</table>\n";
    }

    // A base64 data URI keeps the page free of outside files.
    if (png.getSize() > 0)
        page << "<h2>Picture</h2>\n<p><img alt=\"data sheet\" src=\"data:image/png;base64,"
             << juce::Base64::toBase64 (png.getData(), png.getSize()) << "\" /></p>\n";

    // The sheets as measured, for whoever reads the page with a program.
    juce::Array<juce::var> sheets;

    for (const auto& column : columns)
        sheets.add (column.sheet);

    // The pre is hidden and its content escaped, so a reader gets the JSON back as the element's
    // text content.
    page << "<pre id=\"specsheet-json\" style=\"display:none\">"
         << escape (juce::JSON::toString (juce::var (sheets), true)) << "</pre>\n</body>\n</html>\n";
    return page;
}

} // namespace SpecSheetPage
