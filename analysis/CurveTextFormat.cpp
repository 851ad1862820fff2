#include "analysis/CurveTextFormat.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace analysis
{

const char* CurveTextFormat::getSuffix (Source source) noexcept
{
    switch (source)
    {
        case Source::firstSlot:   return " from AudioThread1";
        case Source::secondSlot:  return " from AudioThread2";
        case Source::hardware:    return " from hardware thread";
    }

    return "";
}

std::string CurveTextFormat::formatNumber (float value)
{
    // A value that was not measured (a THD with no harmonic below Nyquist is not a number)
    // must not read as a figure: "nan" or "-inf" would pass for one in many readers.
    if (! std::isfinite (value))
        return "-";

    // The exported figure is the float the view computed, widened exactly to double; "%.5f"
    // rounds that binary value like the program's string conversion does. The C locale of
    // a program that never calls setlocale keeps the decimal point a dot.
    char text[64];
    const int length = std::snprintf (text, sizeof (text), "%.5f", (double) value);
    return std::string (text, (size_t) (length > 0 ? length : 0));
}

void CurveTextFormat::write (std::ostream& stream, const std::vector<SourceCurves>& sources)
{
    for (const auto& source : sources)
    {
        for (size_t i = 0; i < source.curves.size(); ++i)
        {
            stream << "Graph #" << i << getSuffix (source.source) << "\r\n";

            for (const auto& point : source.curves[i])
                stream << formatNumber (point.x) << ' ' << formatNumber (point.y) << "\r\n";
        }
    }
}

std::string CurveTextFormat::toText (const std::vector<SourceCurves>& sources)
{
    std::ostringstream stream;
    write (stream, sources);
    return stream.str();
}

} // namespace analysis
