#include "views/HarmonicAnalysisComponent.h"

HarmonicAnalysisComponent::HarmonicAnalysisComponent()
{
    analysisMode = AnalysisMode::harmonic;
    signalType = SignalType::sine;
}

HarmonicAnalysisComponent::~HarmonicAnalysisComponent()
{
    stopRendering();
}

int HarmonicAnalysisComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& HarmonicAnalysisComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void HarmonicAnalysisComponent::toAxisValues (float&, float&)
{
}

void HarmonicAnalysisComponent::applyColourScheme()
{
    repaint();
}
