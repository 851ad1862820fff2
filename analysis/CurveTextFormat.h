#pragma once

#include "analysis/CurvePoint.h"

#include <ostream>
#include <string>
#include <vector>

namespace analysis
{

/**
    The text export of a view's curves: for each measured source, every curve under a header
    line "Graph #i from <source>" (i restarting at 0 per source), then one line per point
    holding x and y in axis units with exactly five decimals, separated by one blank.

    Lines end in CR LF; the text is plain 8-bit (ASCII) with no byte-order mark, so files
    compare byte for byte between the program's export and the command-line measurer.
*/
struct CurveTextFormat
{
    /** Where a group of curves was measured; decides the header suffix. */
    enum class Source
    {
        firstSlot,     ///< " from AudioThread1"
        secondSlot,    ///< " from AudioThread2"
        hardware       ///< " from hardware thread"
    };

    /** The curves of one source, points already converted to axis units (Hz, dB, ms …). */
    struct SourceCurves
    {
        Source source = Source::firstSlot;
        std::vector<Curve> curves;
    };

    /** The header suffix of a source, with its leading blank. */
    static const char* getSuffix (Source source) noexcept;

    /** One number as exported: fixed notation, five decimals, a minus sign for negatives;
        a lone "-" for a value that is not a number or infinite (not measured). */
    static std::string formatNumber (float value);

    /** Writes the sources in the order given. Nothing is written for an empty list. */
    static void write (std::ostream& stream, const std::vector<SourceCurves>& sources);

    /** The same text as a string. */
    static std::string toText (const std::vector<SourceCurves>& sources);
};

} // namespace analysis
