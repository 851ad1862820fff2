/*
 * Tests analysis::CurveTextFormat from outside. formatNumber writes a float with exactly five
 * decimals, and writes a dash for NaN or either infinity. toText joins the curves of several
 * sources into one text: each curve gets a header line with its index within its source and the
 * source's name, then one "x y" line per point. Every line, headers included, ends in CR LF.
 */
#include "analysis/CurveTextFormat.h"

#include <gtest/gtest.h>

#include <limits>

using analysis::CurveTextFormat;

TEST (CurveTextFormat, NumbersHaveExactlyFiveDecimals)
{
    struct Case { float value; const char* text; };

    // Rounding happens at the fifth decimal: 1.0e-7 becomes 0.00000, and -3.1415927 becomes
    // -3.14159.
    const Case cases[] = {
        { 1000.0f,      "1000.00000" },
        { 0.0f,         "0.00000" },
        { -0.5f,        "-0.50000" },
        { -120.0f,      "-120.00000" },
        { 2.5f,         "2.50000" },
        { 0.125f,       "0.12500" },
        { 22050.0f,     "22050.00000" },
        { 1.0e-7f,      "0.00000" },
        { -3.1415927f,  "-3.14159" },
        { 123456.789f,  "123456.78906" },   // the float nearest 123456.789 is 123456.7890625
    };

    for (const auto& c : cases)
        EXPECT_EQ (CurveTextFormat::formatNumber (c.value), c.text) << c.value;
}

TEST (CurveTextFormat, ValuesNotMeasuredAreWrittenAsADash)
{
    // NaN and infinity of either sign all give the same dash, so the sign bit never reaches the
    // text.
    for (float value : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (CurveTextFormat::formatNumber (value), "-") << value;
}

TEST (CurveTextFormat, HeadersRestartPerSourceAndLinesEndInCrLf)
{
    // Graph numbers count within each source: the first slot writes #0 and #1, and the second slot
    // starts again at #0.
    CurveTextFormat::SourceCurves first { CurveTextFormat::Source::firstSlot,
                                          { { { 20.0f, -1.5f }, { 40.0f, 0.25f } }, { { 1.0f, 2.0f } } } };
    CurveTextFormat::SourceCurves second { CurveTextFormat::Source::secondSlot, { { { -3.0f, 4.0f } } } };
    // One empty curve still writes its header, with no point lines after it, as the last expected
    // line shows.
    CurveTextFormat::SourceCurves hardware { CurveTextFormat::Source::hardware, { {} } };

    EXPECT_EQ (CurveTextFormat::toText ({ first, second, hardware }),
               "Graph #0 from AudioThread1\r\n"
               "20.00000 -1.50000\r\n"
               "40.00000 0.25000\r\n"
               "Graph #1 from AudioThread1\r\n"
               "1.00000 2.00000\r\n"
               "Graph #0 from AudioThread2\r\n"
               "-3.00000 4.00000\r\n"
               "Graph #0 from hardware thread\r\n");
}

TEST (CurveTextFormat, NoSourcesWriteNothing)
{
    EXPECT_EQ (CurveTextFormat::toText ({}), "");
    // A source with no curves at all writes no header, unlike the hardware source above, which
    // holds one empty curve.
    EXPECT_EQ (CurveTextFormat::toText ({ { CurveTextFormat::Source::firstSlot, {} } }), "");
}
