#include "views/PerformanceComponent.h"

PerformanceComponent::PerformanceComponent()
{
    analysisMode = AnalysisMode::performance;
    signalType = SignalType::impulse;
}

PerformanceComponent::~PerformanceComponent()
{
    stopRendering();
}

int PerformanceComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& PerformanceComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void PerformanceComponent::toAxisValues (float&, float&)
{
}

void PerformanceComponent::applyColourScheme()
{
    repaint();
}
