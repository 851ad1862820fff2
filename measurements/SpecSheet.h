#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/**
    A plug-in's data sheet: the figures SpecSheetMeasurement takes, in plain members, and
    their JSON (the `specsheet` object of the measurer's summary).

    A figure that could not be measured has no value and a reason; one that lies below what
    can be measured also says the level it lies below; one held at the analyser's floor says
    so (atFloor). Levels are dBFS with the RMS of a full-scale sine at 0 dBFS.
*/
struct SpecSheet
{
    struct Figure
    {
        std::optional<double> value;
        juce::String reason;
        std::optional<double> below;
        bool atFloor = false;

        static Figure of (std::optional<double> value, const juce::String& reasonWhenMissing);
        static Figure missing (const juce::String& reason);
        static Figure belowFloor (double below, const juce::String& reason);
    };

    /** One tone of the harmonics over frequency: H2 … H9 re the fundamental. */
    struct HarmonicRow
    {
        double nominalHz = 0.0;
        double frequencyHz = 0.0;
        Figure h[8];    ///< h[0] is H2
    };

    /** What differs from channel to channel. */
    struct Channel
    {
        Figure thdnAtMinus1DbfsDb, thdnAtMinus20DbfsDb, dynamicRangeDb;
        Figure idleNoiseDbfs, idleNoiseAWeightedDbfs, dcOffsetDbfs, dcOffsetWithToneDbfs;
        Figure gainAt1kDb, responseDeviationDb, lowerMinus3DbHz, upperMinus3DbHz;
        Figure levelAtOnePercentThdDbfs;

        /** The magnitude response (Hz, dB), thinned to a few points per 1/12 octave. */
        std::vector<std::pair<double, double>> response;

        /** THD+N (dB) and THD (dB) of the 997 Hz tone over the input level (dBFS). */
        std::vector<std::pair<double, double>> thdnOverLevel, thdOverLevel;

        std::vector<HarmonicRow> harmonics;

        /** The channel's figures by JSON name, in the sheet's order. */
        std::vector<std::pair<const char*, const Figure*>> namedFigures() const;
    };

    //==============================================================================
    // Conditions
    double sampleRate = 0.0;
    int blockSize = 0;
    double toneHz = 0.0;                  ///< the coherent tone near 997 Hz that was played
    double responseReferenceHz = 0.0;     ///< the frequency of gainAt1kDb
    double impulseLevelDbfs = 0.0;        ///< height of the impulse of the linear analysis
    double harmonicsLevelDbfs = -1.0;
    double idleSettleSeconds = 0.0;
    double crosstalkHz[2] { 0.0, 0.0 };   ///< the tones near 1 kHz and 10 kHz
    double aliasingToneHz = 0.0;
    double realtimeSecondsPerSize = 0.0;  ///< noise per block size in the real-time audit
    double realtimeSilenceSeconds = 0.0;  ///< silence after the signal, for the denormals
    juce::String programVersion;

    //==============================================================================
    std::vector<Channel> channels;

    // Figures of the path
    Figure crosstalkDb[2];                ///< at 1 kHz and 10 kHz
    Figure interchannelPhaseDeg;
    Figure reportedLatencySamples, measuredLatencySamples;
    Figure aliasingDb;

    /** The real-time audit's figures: allocations, locks and system calls per block, the
        denormal slowdown (flags cleared and set) and the time per block at 64, 256 and 1024
        samples (median and p99 in percent of the budget). */
    std::vector<std::pair<juce::String, Figure>> realtime;

    /** The whole audit as the realtime analysis writes it (functions seen, block times in
        ms, ...), written as `realtimeAudit`; void when there was none. */
    juce::var realtimeAudit;

    /** The path's figures by JSON name, in the sheet's order (crosstalk as
        crosstalkDb1k / crosstalkDb10k beside the `crosstalkDb` array). */
    std::vector<std::pair<juce::String, const Figure*>> namedPathFigures() const;

    //==============================================================================
    /** The `specsheet` object: the conditions, the first channel's figures, the path's,
        `channels` (one object per channel) and the curves. */
    juce::var toJson() const;

    /** Writes a figure into an object as `name` (with `<name>Reason`, `<name>Below`,
        `<name>AtFloor` where they apply). */
    static void writeFigure (juce::DynamicObject& object, const juce::String& name, const Figure& figure);

    /** A row of the sheet's table: JSON name, what the row says, unit. */
    struct Row
    {
        const char* name;
        const char* label;
        const char* unit;
    };

    /** The rows of the sheet's table, in order: channel figures, then path figures. */
    static const std::vector<Row>& getRows();
};
