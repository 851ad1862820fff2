#pragma once

#include "measurements/Measurement.h"
#include "measurements/SpecSheet.h"
#include "analysis/SpecSheetMeasures.h"

#include <functional>
#include <vector>

/**
    A plug-in's data sheet (SpecSheet), measured through the engine's own modes and signals
    one step after the other: silence (the sine at amplitude 0) for the idle noise and DC, the
    impulse at −20 dBFS for the response and latency, the coherent tone near 997 Hz at −1,
    −20 and −60 dBFS for THD+N and the dynamic range, the same tone swept over level for the
    level at 1 % THD and THD+N against level, a tone on each 1/3 octave from 20 Hz to 20 kHz
    at −1 dBFS for H2 … H9, and a tone near 8 kHz on odd periods for aliasing.

    Each step changes the engine's mode, level or tone from poll() (the caller's thread) and
    reads the published block once the step has settled: the block playing at the change
    and the next ones, which still carry the previous signal through the plug-in's memory,
    are let pass.

    Crosstalk needs one channel driven and the other silent, which none of the engine's
    signals does: for it the engine is stopped, the tone is played into the first input
    alone through the engine's own processing path (ProcessingPath) on the caller's
    thread, and the engine is started again.

    Last, with the engine stopped the same way, the real-time audit (RealtimeAudit) calls the
    processor on the caller's thread, in a shorter run than the realtime analysis's:
    realtimeSecondsPerSize of noise per block size (at least 100 calls each) and
    realtimeSilenceSeconds of silence for the denormal slowdown. The sheet states both.
*/
class SpecSheetMeasurement : public Measurement
{
public:
    explicit SpecSheetMeasurement (const MeasurementSettings& settings);
    ~SpecSheetMeasurement() override;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    bool waitsForTrailingBlock() const noexcept override      { return false; }

    /** The sheet as far as it is measured (complete once poll() gave 1). */
    const SpecSheet& getSheet() const noexcept                { return sheet; }

    /** The stage poll() is at, in a few words. */
    juce::String getStage() const;

    static constexpr double toneNominalHz = 997.0;
    static constexpr double impulseLevelDb = -20.0;
    static constexpr double harmonicsLevelDb = -1.0;
    static constexpr double aliasingNominalHz = 8000.0;
    static constexpr double idleSettleSeconds = 1.0;

    /** The real-time audit's run on the sheet: noise per block size and the silence after
        the signal, seconds of audio (played faster than real time). */
    static constexpr double realtimeSecondsPerSize = 0.5;
    static constexpr double realtimeSilenceSeconds = 4.0;

    /** The block sizes timed on the sheet. */
    static constexpr int realtimeBlockSizes[3] { 64, 256, 1024 };

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    struct Step
    {
        juce::String stage;
        int mode = 0, signal = 0;
        double levelDb = 0.0;        // −inf: silence
        int periods = 1;
        double settleSeconds = 0.25;
        std::function<void (AudioThread&)> read;

        /** For a step that runs with the engine stopped instead (no read). */
        std::function<void (AudioThread&)> runStopped;
    };

    void plan (AudioThread& engine);
    void start (AudioThread& engine, size_t index);
    void measureCrosstalk (AudioThread& engine);
    void auditRealtime (AudioThread& engine);
    void finish (AudioThread& engine);

    void readSilence (AudioThread& engine);
    void readImpulse (AudioThread& engine);
    void readTone (AudioThread& engine, double levelDb);
    void readLevelStep (AudioThread& engine);
    void readHarmonics (AudioThread& engine, size_t row);
    void readAliasing (AudioThread& engine);

    SpecSheet sheet;
    std::vector<Step> steps;
    size_t current = 0;
    juce::int64 readyAt = 0;
    bool complete = false;
    int numChannels = 0;
    int tonePeriods = 1;
    std::vector<analysis::LevelSearch> channelSearches;
    std::vector<double> curveLevels;
    bool curveLevelsPlanned = false;
};
