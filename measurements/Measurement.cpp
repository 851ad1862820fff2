#include "measurements/Measurement.h"
#include "engine/AudioThread.h"

#include <cmath>

void Measurement::begin (AudioThread& engine)
{
    blocksSeen = 0;
    lastBlockCount = engine.blocksProcessed.load();
}

double Measurement::poll (AudioThread& engine)
{
    if (const auto count = engine.blocksProcessed.load(); count != lastBlockCount)
    {
        // A block has completed since the last look, so the captured output is one that
        // has not been looked at yet.
        ++blocksSeen;
        lastBlockCount = count;
        blockCompleted (engine);
    }

    return settledFraction();
}

double Measurement::settledFraction() const noexcept
{
    return juce::jmin (1.0, blocksSeen / (double) settleBlocks);
}

int Measurement::getNumDrawnChannels (const juce::AudioProcessor* processor)
{
    if (processor == nullptr)
        return -1;

    if (processor->getBusCount (false) == 0)
        return 0;

    return juce::jmin (2, processor->getChannelCountOfBus (false, 0));
}

juce::var Measurement::number (double value)
{
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

void Measurement::convertToAxis (analysis::Curve& curve, const analysis::PlotAxes& axes)
{
    for (auto& point : curve)
        axes.toAxisValues (point.x, point.y);
}
