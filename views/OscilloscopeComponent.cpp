#include "views/OscilloscopeComponent.h"

OscilloscopeComponent::OscilloscopeComponent()
{
    analysisMode = AnalysisMode::harmonic;
    signalType = SignalType::sine;
}

OscilloscopeComponent::~OscilloscopeComponent()
{
    stopRendering();
}

int OscilloscopeComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& OscilloscopeComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void OscilloscopeComponent::toAxisValues (float&, float&)
{
}

void OscilloscopeComponent::applyColourScheme()
{
    repaint();
}
