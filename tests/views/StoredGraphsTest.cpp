// Stored graphs with real engines on the reference plug-ins: naming and numbering, colours,
// deleting, renaming, recolouring, and the per-mode sets of the linear view.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/LinearViewFixture.h"
#include "views/LinearAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"

namespace
{
    class StoredGraphsTest : public LinearViewFixture
    {
    protected:

        // Clearing the toggle quietly first makes every call behave as a fresh press, whatever
        // state the previous press left the button in.
        void pressStore()    { view->storeButton.setToggleState (false, juce::dontSendNotification); view->buttonClicked (&view->storeButton); }

        juce::StringArray names() const   { return view->storedGraphsModel->names; }

        /** The level in dB a stored magnitude curve shows at its middle point. */
        float storedLevel (size_t row)
        {
            // `at` throws on a row that does not exist, so a missing stored curve fails the test
            // instead of reading out of range.
            auto p = view->storedCurves.at (row)[view->storedCurves[row].size() / 2];
            view->toAxisValues (p.x, p.y);
            return p.y;
        }

    };
}

// Each case gets its own view and engines: `SetUp` and `TearDown` are called by hand around each
// one, so earlier rows cannot affect the names expected later. A stereo source adds a "(left)" and
// a "(right)" row per press, and a mono source adds one row.
TEST_F (StoredGraphsTest, RowsAreNamedAndNumberedPerSourceAndChannel)
{
    struct Case { const char* uri1; const char* uri2; int presses; juce::StringArray expected; };
    const Case cases[] = {
        { KQ_URI_MONO_GAIN, nullptr, 2, { "Plugin1 #1", "Plugin1 #2" } },
        { KQ_URI_GAIN, nullptr, 2, { "Plugin1 #1 (left)", "Plugin1 #1 (right)", "Plugin1 #2 (left)", "Plugin1 #2 (right)" } },
        // The number counts the rows already there, over all sources.
        { KQ_URI_GAIN, KQ_URI_GAIN, 1, { "Plugin1 #1 (left)", "Plugin1 #1 (right)", "Plugin2 #2 (left)", "Plugin2 #2 (right)" } },
        { KQ_URI_GAIN, KQ_URI_MONO_GAIN, 1, { "Plugin1 #1 (left)", "Plugin1 #1 (right)", "Plugin2 #3" } },
    };

    for (const auto& c : cases)
    {
        SetUp();
        start (c.uri1, 1);
        if (c.uri2 != nullptr)
            start (c.uri2, 2);

        for (int i = 0; i < c.presses; ++i)
            pressStore();

        EXPECT_EQ (names(), c.expected) << c.uri1;
        EXPECT_EQ (view->storedGraphsModel->getNumRows(), c.expected.size());
        EXPECT_EQ ((int) view->storedCurves.size(), c.expected.size());
        EXPECT_EQ (view->storedGraphsModel->colours.size(), c.expected.size());
        EXPECT_EQ (view->storedGraphsList.getModel(), view->storedGraphsModel.get());

        // Every stored colour must be opaque, with saturation and brightness of at least 0.49, so
        // curves stay visible against the background.
        for (auto colour : view->storedGraphsModel->colours)
        {
            EXPECT_EQ (colour.getAlpha(), 255);
            EXPECT_GE (colour.getSaturation(), 0.49f);
            EXPECT_GE (colour.getBrightness(), 0.49f);
        }

        TearDown();
    }
}

TEST_F (StoredGraphsTest, StoredCurvesAreTheLiveCurvesOfThatMoment)
{
    // A gain of 6 dB sets the parameter to (6 + 60) / 120 = 0.55.
    auto& e = start (KQ_URI_GAIN, 1, 6.0);
    pressStore();

    int numCurves = 0;
    // The stored curves must equal the live curves point for point. The mid-point check then
    // confirms they carry the 6 dB gain.
    auto live = view->calculateCurves (numCurves, e.engine.get());
    ASSERT_EQ (numCurves, 2);
    ASSERT_EQ (view->storedCurves.size(), 2u);
    EXPECT_EQ (view->storedCurves[0], live[0]);
    EXPECT_EQ (view->storedCurves[1], live[1]);
    EXPECT_NEAR (storedLevel (0), 6.0f, 0.01f);
}

TEST_F (StoredGraphsTest, StoringWithoutAnEngineStoresNothing)
{
    // Both store paths are tried with no engine: the direct call with a null engine, and a button
    // press with no slot loaded.
    view->storeCurves ("Plugin1", nullptr);
    pressStore();
    EXPECT_EQ (view->storedGraphsModel->getNumRows(), 0);
    EXPECT_TRUE (view->storedCurves.empty());
}

TEST_F (StoredGraphsTest, DeletingARowKeepsTheOtherRowsCurvesAndColours)
{
    start (KQ_URI_GAIN, 1, 6.0);
    start (KQ_URI_MONO_GAIN, 2, -6.0);
    pressStore();
    ASSERT_EQ (names().size(), 3);

    auto& model = *view->storedGraphsModel;
    const auto colours = model.colours;
    // With rows 200 pixels wide, x = 190 lies in the right fifth (160 to 200), where the delete
    // cross is hit.
    model.rowWidth = 200;

    // A click in the right fifth of row 0 (the red "X").
    model.listBoxItemClicked (0, ViewTestSupport::mouseEvent (view->storedGraphsList, { 190.0f, 9.0f }, { 190.0f, 9.0f }));

    // Deleting row 0 moves the remaining rows up. Their curves (+6 dB and −6 dB) and colours move
    // with them, which is why old colours 1 and 2 become 0 and 1.
    EXPECT_EQ (names(), juce::StringArray ({ "Plugin1 #1 (right)", "Plugin2 #3" }));
    ASSERT_EQ (view->storedCurves.size(), 2u);
    EXPECT_NEAR (storedLevel (0), 6.0f, 0.01f);
    EXPECT_NEAR (storedLevel (1), -6.0f, 0.01f);
    EXPECT_EQ (model.colours[0], colours[1]);
    EXPECT_EQ (model.colours[1], colours[2]);

    // Clicks in the middle (the label) or beyond the rows change nothing.
    model.listBoxItemClicked (1, ViewTestSupport::mouseEvent (view->storedGraphsList, { 100.0f, 9.0f }, { 100.0f, 9.0f }));
    // Row 5 and row 7 are past the last of the two rows, so neither the click nor `deleteRow` may
    // remove anything.
    model.listBoxItemClicked (5, ViewTestSupport::mouseEvent (view->storedGraphsList, { 190.0f, 9.0f }, { 190.0f, 9.0f }));
    model.deleteRow (7);
    EXPECT_EQ (names().size(), 2);
    EXPECT_EQ (view->storedCurves.size(), 2u);
}

TEST_F (StoredGraphsTest, EditingALabelRenamesAndTheColourSelectorRecolours)
{
    start (KQ_URI_GAIN, 1);
    pressStore();

    auto& model = *view->storedGraphsModel;
    // No existing component is passed, so the model builds a new one. The test owns it through the
    // `unique_ptr`.
    std::unique_ptr<juce::Component> row (model.refreshComponentForRow (1, false, nullptr));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getName(), "rowcomp");

    auto* label = dynamic_cast<juce::Label*> (row->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "Label1");
    EXPECT_EQ (label->getText(), "Plugin1 #1 (right)");
    EXPECT_TRUE (label->isEditableOnDoubleClick() || label->isEditableOnSingleClick());

    // The synchronous notification makes the rename reach the model before `names()` is read.
    label->setText ("Reference", juce::sendNotificationSync);
    EXPECT_EQ (names(), juce::StringArray ({ "Plugin1 #1 (left)", "Reference" }));

    juce::ColourSelector selector;
    // The "row" property tells the model which row the selector recolours. The selector itself is
    // silent, so the callback is invoked directly.
    selector.getProperties().set ("row", 1);
    selector.setCurrentColour (juce::Colours::orange, juce::dontSendNotification);
    model.changeListenerCallback (&selector);
    EXPECT_EQ (model.colours[1], juce::Colours::orange);

    // Beyond the last row the list gets no component.
    EXPECT_EQ (model.refreshComponentForRow (2, false, nullptr), nullptr);
}

TEST_F (StoredGraphsTest, EachDisplayModeKeepsItsOwnStoredGraphs)
{
    start (KQ_URI_GAIN, 1, 6.0);
    pressStore();

    const auto magnitudeNames = names();
    const auto magnitudeColours = view->storedGraphsModel->colours;
    const auto magnitudeCurves = view->storedCurves;

    // Switching to phase (mode 1) shows that mode's own set, which starts empty. Magnitude's rows
    // are kept aside for it rather than copied into phase.
    view->phaseToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (view->getDisplayMode(), 1);
    EXPECT_TRUE (names().isEmpty());
    EXPECT_TRUE (view->storedCurves.empty());
    EXPECT_EQ (view->storedGraphsList.getModel()->getNumRows(), 0);

    pressStore();
    pressStore();
    const auto phaseNames = names();
    const auto phaseCurves = view->storedCurves;
    ASSERT_EQ (phaseNames.size(), 4);

    view->magnitudeToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (view->getDisplayMode(), 0);
    EXPECT_EQ (names(), magnitudeNames);
    EXPECT_EQ (view->storedGraphsModel->colours, magnitudeColours);
    EXPECT_EQ (view->storedCurves, magnitudeCurves);

    // The impulse-response mode has its own set too, empty here, and switching back to phase
    // restores the four phase rows unchanged.
    view->irToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (names().isEmpty());

    view->phaseToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (names(), phaseNames);
    EXPECT_EQ (view->storedCurves, phaseCurves);
}
