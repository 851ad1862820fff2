/*
 * Builds a data sheet's figures and serialises them to JSON. Figure's factories decide between a
 * value, a reason and a below-bound. Channel and the sheet list their figures by JSON name as
 * pointers, so toJson and the table rows walk one order. writeFigure turns each Figure into its
 * properties, and toJson nests them per channel and copies the first channel's figures to the top
 * level.
 */
#include "measurements/SpecSheet.h"
#include "measurements/Measurement.h"

#include <cmath>

// A value is kept only when present and finite, so NaN or infinity coming from an analysis becomes
// a missing figure carrying reasonWhenMissing instead.
SpecSheet::Figure SpecSheet::Figure::of (std::optional<double> value, const juce::String& reasonWhenMissing)
{
    Figure figure;

    // For example, a measured THD+N of -inf (an exactly clean tone) is stored as no value plus the
    // reason rather than as an infinite number.
    if (value.has_value() && std::isfinite (*value))
        figure.value = value;
    else
        figure.reason = reasonWhenMissing;

    return figure;
}

SpecSheet::Figure SpecSheet::Figure::missing (const juce::String& reason)
{
    return of (std::nullopt, reason);
}

// A below-floor figure is a missing figure that also records the bound it lies under; writeFigure
// then emits it through setFigureBelow instead of as a plain value.
SpecSheet::Figure SpecSheet::Figure::belowFloor (double below, const juce::String& reason)
{
    auto figure = missing (reason);

    // A non-finite bound is dropped, leaving an ordinary missing figure with only its reason.
    if (std::isfinite (below))
        figure.below = below;

    return figure;
}

// The pointers refer to this channel's own members, so the list is only valid while the Channel
// lives and is not moved. The order matches the first rows of getRows.
std::vector<std::pair<const char*, const SpecSheet::Figure*>> SpecSheet::Channel::namedFigures() const
{
    return { { "thdnAtMinus1DbfsDb", &thdnAtMinus1DbfsDb },
             { "thdnAtMinus20DbfsDb", &thdnAtMinus20DbfsDb },
             { "dynamicRangeDb", &dynamicRangeDb },
             { "idleNoiseDbfs", &idleNoiseDbfs },
             { "idleNoiseAWeightedDbfs", &idleNoiseAWeightedDbfs },
             { "dcOffsetDbfs", &dcOffsetDbfs },
             { "dcOffsetWithToneDbfs", &dcOffsetWithToneDbfs },
             { "gainAt1kDb", &gainAt1kDb },
             { "responseDeviationDb", &responseDeviationDb },
             { "lowerMinus3DbHz", &lowerMinus3DbHz },
             { "upperMinus3DbHz", &upperMinus3DbHz },
             { "levelAtOnePercentThdDbfs", &levelAtOnePercentThdDbfs } };
}

// Crosstalk is listed as two named entries here; toJson writes the combined crosstalkDb array
// separately.
std::vector<std::pair<juce::String, const SpecSheet::Figure*>> SpecSheet::namedPathFigures() const
{
    std::vector<std::pair<juce::String, const Figure*>> figures {
        { "crosstalkDb1k", &crosstalkDb[0] },
        { "crosstalkDb10k", &crosstalkDb[1] },
        { "interchannelPhaseDeg", &interchannelPhaseDeg },
        { "reportedLatencySamples", &reportedLatencySamples },
        { "measuredLatencySamples", &measuredLatencySamples },
        { "aliasingDb", &aliasingDb } };

    // The real-time figures follow in whatever order the realtime vector holds them. The pointers
    // point into that vector, so it must not be resized while the returned list is used.
    for (const auto& [name, figure] : realtime)
        figures.emplace_back (name, &figure);

    return figures;
}

// Exactly one of the two writers runs. A below-bound takes precedence over any value, and the
// reason is passed in both cases.
void SpecSheet::writeFigure (juce::DynamicObject& object, const juce::String& name, const Figure& figure)
{
    if (figure.below.has_value())
        Measurement::setFigureBelow (object, name, *figure.below, figure.reason);
    else
        Measurement::setFigure (object, name, figure.value, figure.reason);

    // AtFloor is written only when set, so readers treat an absent property as false.
    if (figure.atFloor)
        object.setProperty (name + "AtFloor", true);
}

namespace
{
    // Each (x, y) pair becomes a two-element array, with both numbers passed through
    // Measurement::number.
    juce::var pointsToJson (const std::vector<std::pair<double, double>>& points)
    {
        juce::Array<juce::var> list;

        for (const auto& [x, y] : points)
            list.add (juce::Array<juce::var> { Measurement::number (x), Measurement::number (y) });

        return list;
    }

    // Builds one channel's object: its named figures, one object per harmonic row, and the three
    // curves. The DynamicObject is owned by the var returned at the end.
    juce::var channelToJson (const SpecSheet::Channel& channel)
    {
        auto* object = new juce::DynamicObject();

        // namedFigures fixes the order, so every channel's object has the same property order as
        // the table rows.
        for (const auto& [name, figure] : channel.namedFigures())
            SpecSheet::writeFigure (*object, name, *figure);

        juce::Array<juce::var> rows;

        for (const auto& row : channel.harmonics)
        {
            auto* r = new juce::DynamicObject();
            r->setProperty ("nominalHz", row.nominalHz);
            r->setProperty ("frequencyHz", Measurement::number (row.frequencyHz));

            // h[0] is written as h2Db and h[7] as h9Db; the order - 2 offset maps harmonic order
            // to array index.
            for (int order = 2; order <= 9; ++order)
                SpecSheet::writeFigure (*r, "h" + juce::String (order) + "Db", row.h[order - 2]);

            rows.add (juce::var (r));
        }

        object->setProperty ("harmonics", rows);
        object->setProperty ("response", pointsToJson (channel.response));
        object->setProperty ("thdnOverLevel", pointsToJson (channel.thdnOverLevel));
        object->setProperty ("thdOverLevel", pointsToJson (channel.thdOverLevel));
        return juce::var (object);
    }
}

// The conditions come first and are followed by the first channel's properties. The path figures,
// the crosstalk array, the per-channel list and the optional audit come after those.
juce::var SpecSheet::toJson() const
{
    auto* object = new juce::DynamicObject();
    // Wrapping the object in a var at once gives it a reference-counted owner before any property
    // is set.
    juce::var sheet (object);

    object->setProperty ("programVersion", programVersion);
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("blockSize", blockSize);
    object->setProperty ("toneHz", toneHz);
    object->setProperty ("band", "20 Hz - 20 kHz, the FFT bins in the band");
    object->setProperty ("levelConvention", "dBFS: the RMS of a full-scale sine is 0 dBFS");
    object->setProperty ("responseReferenceHz", responseReferenceHz);
    object->setProperty ("impulseLevelDbfs", impulseLevelDbfs);
    object->setProperty ("harmonicsLevelDbfs", harmonicsLevelDbfs);
    object->setProperty ("idleSettleSeconds", idleSettleSeconds);
    object->setProperty ("crosstalkHz", juce::Array<juce::var> { crosstalkHz[0], crosstalkHz[1] });
    object->setProperty ("aliasingToneHz", aliasingToneHz);
    object->setProperty ("realtimeSecondsPerSize", realtimeSecondsPerSize);
    object->setProperty ("realtimeSilenceSeconds", realtimeSilenceSeconds);
    object->setProperty ("numChannels", (int) channels.size());

    juce::Array<juce::var> channelList;

    // Every channel is converted before the top level is filled, because the first channel's
    // object is reused for the copy below.
    for (const auto& channel : channels)
        channelList.add (channelToJson (channel));

    // The first channel's figures and curves at the top, every channel's in `channels`.
    if (! channels.empty())
        if (auto* first = channelList.getReference (0).getDynamicObject())
            for (const auto& property : first->getProperties())
                object->setProperty (property.name, property.value);

    // The path figures are written after the first channel's copy; their names differ from the
    // channel names, so nothing copied above is replaced.
    for (const auto& [name, figure] : namedPathFigures())
        writeFigure (*object, name, *figure);

    // The pair as one array too, [1 kHz, 10 kHz].
    object->setProperty ("crosstalkDb", juce::Array<juce::var> { Measurement::number (crosstalkDb[0].value.value_or (NAN)),
                                                                 Measurement::number (crosstalkDb[1].value.value_or (NAN)) });

    // The per-channel list includes the first channel again, so readers of channels[0] and of the
    // top level see the same figures.
    object->setProperty ("channels", channelList);

    // A void var, meaning no audit ran, leaves the realtimeAudit property out entirely.
    if (realtimeAudit.isObject())
        object->setProperty ("realtimeAudit", realtimeAudit);

    return sheet;
}

// The table is built once on first call. Its names must match the keys used by namedFigures,
// namedPathFigures and the real-time figures, or a row finds no figure.
const std::vector<SpecSheet::Row>& SpecSheet::getRows()
{
    // The order is the twelve channel figures, then the six path figures, then the real-time
    // figures in the order realtimeFiguresOf builds them.
    static const std::vector<Row> rows {
        { "thdnAtMinus1DbfsDb", "THD+N, tone near 997 Hz at -1 dBFS", "dB" },
        { "thdnAtMinus20DbfsDb", "THD+N, tone near 997 Hz at -20 dBFS", "dB" },
        { "dynamicRangeDb", "Dynamic range (-60 dBFS method)", "dB" },
        { "idleNoiseDbfs", "Idle noise, unweighted", "dBFS" },
        { "idleNoiseAWeightedDbfs", "Idle noise, A-weighted", "dBFS" },
        { "dcOffsetDbfs", "DC offset, silent input", "dBFS" },
        { "dcOffsetWithToneDbfs", "DC offset, -1 dBFS tone", "dBFS" },
        { "gainAt1kDb", "Gain at 1 kHz", "dB" },
        { "responseDeviationDb", "Response deviation, 20 Hz - 20 kHz", "dB" },
        { "lowerMinus3DbHz", "Lower -3 dB point", "Hz" },
        { "upperMinus3DbHz", "Upper -3 dB point", "Hz" },
        { "levelAtOnePercentThdDbfs", "Input level at 1 % THD", "dBFS" },
        { "crosstalkDb1k", "Crosstalk at 1 kHz", "dB" },
        { "crosstalkDb10k", "Crosstalk at 10 kHz", "dB" },
        { "interchannelPhaseDeg", "Interchannel phase at 1 kHz", "deg" },
        { "reportedLatencySamples", "Latency, reported", "samples" },
        { "measuredLatencySamples", "Latency, measured", "samples" },
        { "aliasingDb", "Aliasing, 8 kHz at -1 dBFS", "dB" },
        { "allocationsPerBlock", "Allocations per block", "" },
        { "locksPerBlock", "Locks per block", "" },
        { "systemCallsPerBlock", "System calls per block", "" },
        { "denormalSlowdown", "Denormal slowdown, flush-to-zero cleared", "x" },
        { "denormalSlowdownWithFlushToZero", "Denormal slowdown, flush-to-zero set", "x" },
        { "blockTimeMedian64PercentOfBudget", "Block time, 64 samples, median", "% budget" },
        { "blockTimeP99_64PercentOfBudget", "Block time, 64 samples, p99", "% budget" },
        { "blockTimeMedian256PercentOfBudget", "Block time, 256 samples, median", "% budget" },
        { "blockTimeP99_256PercentOfBudget", "Block time, 256 samples, p99", "% budget" },
        { "blockTimeMedian1024PercentOfBudget", "Block time, 1024 samples, median", "% budget" },
        { "blockTimeP99_1024PercentOfBudget", "Block time, 1024 samples, p99", "% budget" } };
    return rows;
}
