#include "views/HammersteinAnalysisComponent.h"

HammersteinAnalysisComponent::HammersteinAnalysisComponent()
{
    analysisMode = AnalysisMode::hammerstein;
    signalType = SignalType::impulse;
}

HammersteinAnalysisComponent::~HammersteinAnalysisComponent()
{
    stopRendering();
}

int HammersteinAnalysisComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& HammersteinAnalysisComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void HammersteinAnalysisComponent::toAxisValues (float&, float&)
{
}

void HammersteinAnalysisComponent::applyColourScheme()
{
    repaint();
}
