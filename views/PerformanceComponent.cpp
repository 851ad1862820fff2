#include "PerformanceComponent.h"

PerformanceComponent::PerformanceComponent()
{
    analysisMode = 4;
    signalType = 0;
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
