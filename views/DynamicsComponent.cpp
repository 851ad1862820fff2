#include "views/DynamicsComponent.h"

DynamicsComponent::DynamicsComponent()
{
    analysisMode = AnalysisMode::dynamics;
    signalType = SignalType::steppedLevel;
}

DynamicsComponent::~DynamicsComponent()
{
    stopRendering();
}

int DynamicsComponent::getNumPoints (AudioThread*)
{
    return 0;
}

ParentTabComponent::Curves& DynamicsComponent::calculateCurves (int& numCurves, AudioThread*)
{
    numCurves = 0;
    currentCurves.clear();
    return currentCurves;
}

void DynamicsComponent::toAxisValues (float&, float&)
{
}

void DynamicsComponent::applyColourScheme()
{
    repaint();
}
