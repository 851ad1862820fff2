#include "LinearAnalysisComponent.h"

LinearAnalysisComponent::LinearAnalysisComponent()
{
    analysisMode = 0;
    signalType = 0;
}

int LinearAnalysisComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& LinearAnalysisComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void LinearAnalysisComponent::toAxisValues (float&, float&)
{
}

void LinearAnalysisComponent::applyColourScheme()
{
    repaint();
}
