/*
 * Holds the engine's latest processed block and its notched residual, and hands out their spectra
 * through one fixed-length transform. captureOutput bumps a generation counter. getOutputSpectrum
 * compares that counter with the generation each spectrum array was made from, so an output
 * spectrum is recomputed only after a new capture. Residual spectra are recomputed at every
 * request. The transform index is taken from the block size once. A negative index means no
 * transform is ever run, so the spectrum arrays keep whatever they hold.
 */
#include "engine/CapturedBlock.h"

#include <algorithm>

CapturedBlock::CapturedBlock (int size)
    : blockSize (size),
      fft (std::make_unique<FixedLengthFFT>()),
      fftIndex (FixedLengthFFT::engineIndexForBlockSize (size))
{
    // Every array gets blockSize samples, cleared by the second argument, so reads before any
    // capture see zeros.
    for (auto* block : { &outputLeft, &outputRight, &residualLeft, &residualRight,
                         &spectrumLeft, &spectrumRight, &residualSpectrumLeft, &residualSpectrumRight })
        block->allocate ((size_t) blockSize, true);
}

void CapturedBlock::captureOutput (const juce::AudioBuffer<double>& block, int numChannels, bool midSide) noexcept
{
    const double* ch0 = block.getReadPointer (0);
    // Bumped first, so a spectrum computed from the previous capture no longer matches and is
    // redone on the next request.
    ++outputGeneration;

    if (! midSide)
    {
        std::copy (ch0, ch0 + blockSize, outputLeft.get());

        if (numChannels > 1)
        {
            const double* ch1 = block.getReadPointer (1);
            std::copy (ch1, ch1 + blockSize, outputRight.get());
        }
    }
    else if (numChannels < 2)
    {
        std::fill (outputLeft.get(), outputLeft.get() + blockSize, 0.0);
        std::fill (outputRight.get(), outputRight.get() + blockSize, 0.0);
    }
    else
    {
        // Sum and difference without the factor ½: mid and side of a one-sided input
        // then read at the input's level.
        const double* ch1 = block.getReadPointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            outputLeft[i] = ch0[i] + ch1[i];
            outputRight[i] = ch0[i] - ch1[i];
        }
    }
}

void CapturedBlock::captureResidual (const juce::AudioBuffer<double>& block, int numChannels) noexcept
{
    if (block.getNumChannels() > 0)
    {
        const double* ch0 = block.getReadPointer (0);
        std::copy (ch0, ch0 + blockSize, residualLeft.get());
    }

    if (numChannels > 1)
    {
        const double* ch1 = block.getReadPointer (1);
        std::copy (ch1, ch1 + blockSize, residualRight.get());
    }
}

double* CapturedBlock::getOutputSpectrum (int channel)
{
    // Any channel other than 0 maps to the right (or side) arrays.
    const int index = channel == 0 ? 0 : 1;
    double* destination = index == 0 ? spectrumLeft.get() : spectrumRight.get();
    const double* source = index == 0 ? outputLeft.get() : outputRight.get();

    // One transform per captured output, whoever asks for it first.
    if (fftIndex >= 0 && spectrumGeneration[index] != outputGeneration)
    {
        fft->transform (destination, fftIndex, source);
        spectrumGeneration[index] = outputGeneration;
    }

    return destination;
}

double* CapturedBlock::getResidualSpectrum (int channel)
{
    double* destination = channel == 0 ? residualSpectrumLeft.get() : residualSpectrumRight.get();
    const double* source = channel == 0 ? residualLeft.get() : residualRight.get();

    if (fftIndex >= 0)
        fft->transform (destination, fftIndex, source);

    return destination;
}
