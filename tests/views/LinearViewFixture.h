#pragma once

#include <gtest/gtest.h>
#include "tests/views/ReferenceEngine.h"
#include "views/LinearAnalysisComponent.h"

/** A linear view (1000 × 700) and the reference engines a test starts for it. */
class LinearViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<LinearAnalysisComponent>();
        view->setSize (1000, 700);
    }

    void TearDown() override
    {
        view.reset();
        engines.clear();
    }

    /** Starts an engine on the reference LV2 plug-in with this URI and hands it to the view. */
    ReferenceEngine& start (const juce::String& uri, int slot, double gainDb = 0.0)
    {
        engines.push_back (std::make_unique<ReferenceEngine> (uri, gainDb));
        auto& e = *engines.back();
        EXPECT_TRUE (e.isValid()) << e.error;
        EXPECT_TRUE (e.startFor (*view, slot));
        return e;
    }

    std::unique_ptr<LinearAnalysisComponent> view;
    std::vector<std::unique_ptr<ReferenceEngine>> engines;
};
