#pragma once

#include "fft/FixedLengthFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

/**
    The block the engine publishes: the processed output of the measured channels (left and
    right, or mid and side), the same output with the test tone notched out (the residual),
    and the spectra of both, transformed on demand.

    Spectra use the layout of FixedLengthFFT: element k (0 ≤ k ≤ N/2) is the real part of
    bin k, element N/2 + k (1 ≤ k < N/2) its imaginary part, no window, no normalisation.

    No lock of its own: the engine holds its result lock around everything here. All arrays
    are allocated in the constructor; nothing else allocates.
*/
class CapturedBlock
{
public:
    /** Allocates every array, zeroed, and the transform for blocks of blockSize samples
        (16384, 32768 or 65536; any other size gets zero spectra). */
    explicit CapturedBlock (int blockSize);

    //==============================================================================
    /** Captures a processed block. Left and right: channel 0 into outputLeft and, when
        numChannels > 1, channel 1 into outputRight (which otherwise keeps its contents).
        Mid and side: the sum and the difference of channels 0 and 1, without a factor ½;
        both zero when numChannels < 2. The output spectra are out of date afterwards. */
    void captureOutput (const juce::AudioBuffer<double>& block, int numChannels, bool midSide) noexcept;

    /** Captures the residual: channel 0 into residualLeft and, when numChannels > 1,
        channel 1 into residualRight. */
    void captureResidual (const juce::AudioBuffer<double>& block, int numChannels) noexcept;

    /** The spectrum of outputLeft (channel 0) or outputRight (any other channel), in
        spectrumLeft or spectrumRight: transformed once per captured output. */
    double* getOutputSpectrum (int channel);

    /** The spectrum of residualLeft or residualRight, in residualSpectrumLeft or
        residualSpectrumRight: transformed at every call. */
    double* getResidualSpectrum (int channel);

    /** False where the block size has no transform. */
    bool canTransform() const noexcept          { return fftIndex >= 0; }

    //==============================================================================
    juce::HeapBlock<double> outputLeft, outputRight;
    juce::HeapBlock<double> residualLeft, residualRight;
    juce::HeapBlock<double> spectrumLeft, spectrumRight, residualSpectrumLeft, residualSpectrumRight;

private:
    const int blockSize;
    std::unique_ptr<FixedLengthFFT> fft;
    int fftIndex = -1;

    // Which captured output each spectrum array holds the transform of.
    juce::int64 outputGeneration = 0;
    juce::int64 spectrumGeneration[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (CapturedBlock)
};
