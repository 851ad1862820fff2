#include "ParentTabComponent.h"
#include "../app/AppGlobals.h"

ParentTabComponent::ParentTabComponent()
{
    setOpaque (true);
}

ParentTabComponent::~ParentTabComponent() = default;

void ParentTabComponent::takeThread (std::weak_ptr<AudioThread>& member, std::shared_ptr<AudioThread> thread)
{
    member = thread;
}

void ParentTabComponent::setFirstSlotThread (std::shared_ptr<AudioThread> thread)  { takeThread (firstSlotThread, std::move (thread)); }
void ParentTabComponent::setSecondSlotThread (std::shared_ptr<AudioThread> thread) { takeThread (secondSlotThread, std::move (thread)); }
void ParentTabComponent::setHardwareThread (std::shared_ptr<AudioThread> thread)   { takeThread (hardwareThread, std::move (thread)); }

void ParentTabComponent::applyModeToThreads()
{
    // Engines arrive with plug-in loading; until then there is nothing to configure.
}

bool ParentTabComponent::hasLiveThread() const
{
    return ! (firstSlotThread.expired() && secondSlotThread.expired() && hardwareThread.expired());
}

juce::Rectangle<int> ParentTabComponent::graphAreaFor (int width, int height, float scale)
{
    return { (int) (60.0f * scale), (int) (50.0f * scale),
             (int) ((float) width - 100.0f * scale), (int) ((float) height - 100.0f * scale) };
}

void ParentTabComponent::resized()
{
    graphArea = graphAreaFor (getWidth(), getHeight(), uiScale);
}

void ParentTabComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    g.fillAll (backgroundColour);

    if (! active)
        return;

    g.setColour (gridColour);
    g.drawRect (graphArea, 1);

    if (! hasLiveThread())
    {
        g.setColour (textColour);
        g.setFont (16.0f * uiScale);
        g.drawText ("Please load a plugin to start with the analysis", graphArea, juce::Justification::centred);
    }
}
