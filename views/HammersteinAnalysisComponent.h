#pragma once

#include "views/ParentTabComponent.h"

/** Analysis view "HammersteinAnalysisComponent" (curves arrive with the measurement engine). */
class HammersteinAnalysisComponent : public ParentTabComponent
{
public:
    HammersteinAnalysisComponent();
    ~HammersteinAnalysisComponent() override;

    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HammersteinAnalysisComponent)
};
