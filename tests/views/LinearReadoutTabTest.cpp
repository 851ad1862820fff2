// The linear view's mouse readout in a real window, driven by mouse events posted to the window:
// it must read what the axis reads under the mouse in every display mode and signal (the
// noise axis runs 0 … −80 dB, the impulse axis ±linearRange, phase −π … +π), vanish in the
// impulse-response display, and keep following the mouse, on the zoomed axes, after a drag
// zoom. The expected values come from the axis ends and the plot's pixels, not from the view.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/PostedMouse.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/views/WindowTestHelpers.h"
#include "tests/support/PollUntil.h"
#include "views/LinearAnalysisComponent.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A readout's text taken apart: "-64.0 dB/1234.5 Hz" gives -64.0, "dB", 1234.5. */
    struct Readout
    {
        explicit Readout (const juce::String& text)
            : value (text.upToFirstOccurrenceOf (" ", false, false).getDoubleValue()),
              unit (text.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("/", false, false)),
              frequency (text.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue()),
              wellFormed (text.matchesWildcard ("*/* Hz", false) && text.containsChar (' '))
        {
        }

        double value;
        juce::String unit;
        double frequency;
        bool wellFormed;
    };

    /** The part of the plot a drag zoom blew up to fill the plot (screen pixels of the view). */
    struct Zoom
    {
        juce::Rectangle<int> selection;   // empty: not zoomed
    };

    class LinearReadoutTab : public ::testing::Test, protected ViewInWindow<LinearAnalysisComponent>
    {
    protected:
        void SetUp() override
        {
            WindowTest::parkRealPointer();
            show ("Klanquist linear readout", true);
            engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, 0.0));
            auto& e = *engines.back();
            ASSERT_TRUE (e.isValid()) << e.error;
            ASSERT_TRUE (e.startFor (*view, 1));

            // The readout needs an engine, not its blocks: a graph redrawing for every block
            // would only slow the window down.
            e.engine->stopThread (20000);
            ASSERT_TRUE (TestPolling::pollUntilPumping ([this] { return view->isShowing(); }, 10000));
            area = view->graphArea;

            // The mouse enters the window away from the plot first. A mouse source that last saw
            // a button held (in an earlier test's window) spends its first event releasing it.
            ASSERT_TRUE (PostedMouse::moveTo (*view, { 5, 5 }));
            ASSERT_TRUE (PostedMouse::moveTo (*view, { 6, 6 }));
        }

        void TearDown() override
        {
            close();
        }

        /** Moves the mouse to a point of the view (the event dispatched when it returns). */
        bool pointAt (juce::Point<int> local)
        {
            return PostedMouse::moveTo (*view, local);
        }

        /** Waits for the readout to show just above the mouse at this point; its text, or empty. */
        juce::String readoutAt (juce::Point<int> local)
        {
            auto& label = view->readout;
            const bool shown = TestPolling::pollUntilPumping ([&]
            {
                return label.isVisible() && label.getBounds().getCentreX() == local.x && label.getY() == local.y - 12;
            }, 10000);

            return shown ? label.getText() : juce::String();
        }

        /** The pixel a point of the view shows once the zoom is undone. */
        juce::Point<double> unzoomed (juce::Point<int> local, const Zoom& zoom) const
        {
            if (zoom.selection.isEmpty())
                return local.toDouble();

            const auto& s = zoom.selection;
            return { s.getX() + (double) (local.x - area.getX()) * s.getWidth() / area.getWidth(),
                     s.getY() + (double) (local.y - area.getY()) * s.getHeight() / area.getHeight() };
        }

        /** The frequency the logarithmic axis gives an unzoomed column: bin 1 (fs/2 / (N/2 − 1))
            at the left edge, fs/2 at the right. */
        double frequencyAt (double x) const
        {
            const double nyquist = ReferenceEngine::sampleRate / 2.0;
            const double lowest = nyquist / (ReferenceEngine::blockSize / 2 - 1);
            return lowest * std::pow (nyquist / lowest, (x - area.getX()) / area.getWidth());
        }

        /** The value a linear axis from bottom to top gives an unzoomed row. */
        double valueAt (double y, double bottom, double top) const
        {
            return top - (top - bottom) * (y - area.getY()) / area.getHeight();
        }

        void expectReadout (juce::Point<int> local, const Zoom& zoom, double bottom, double top, const char* unit,
                            double valueTolerance)
        {
            ASSERT_TRUE (pointAt (local));
            const auto text = readoutAt (local);
            ASSERT_TRUE (text.isNotEmpty()) << "no readout at the mouse (" << local.x << ", " << local.y << ")";

            const Readout readout (text);
            const auto p = unzoomed (local, zoom);
            const auto frequency = frequencyAt (p.x);
            ASSERT_TRUE (readout.wellFormed) << text;
            EXPECT_EQ (readout.unit, unit) << text;
            EXPECT_NEAR (readout.value, valueAt (p.y, bottom, top), valueTolerance) << text;
            EXPECT_NEAR (readout.frequency, frequency, juce::jmax (0.06, frequency * 1.0e-4)) << text;

            // The whole text fits the label: nothing cut off or squeezed.
            const auto& label = view->readout;
            EXPECT_LE (label.getFont().getStringWidthFloat (text), (float) label.getWidth() - label.getBorderSize().getLeftAndRight())
                << text;
        }

        juce::Rectangle<int> area;
    };
}

TEST_F (LinearReadoutTab, ReadsTheAxisInUseInEveryModeAndHidesInTheImpulseResponse)
{
    struct Case
    {
        const char* name;
        juce::ToggleButton* display;
        bool random;
        bool shown;
        double bottom, top;
        const char* unit;
        double tolerance;       // half the last decimal shown, and float rounding
    };

    const double range = view->linearRange;
    const Case cases[] = {
        { "magnitude, impulse", &view->magnitudeToggle, false, true, -range, range, "dB", 0.051 },
        { "magnitude, noise", &view->magnitudeToggle, true, true, -80.0, 0.0, "dB", 0.051 },
        { "phase, impulse", &view->phaseToggle, false, true, -pi, pi, "rad", 0.0051 },
        { "phase, noise", &view->phaseToggle, true, true, -pi, pi, "rad", 0.0051 },
        { "impulse response", &view->irToggle, false, false, 0.0, 0.0, "", 0.0 },
        { "magnitude again, noise", &view->magnitudeToggle, true, true, -80.0, 0.0, "dB", 0.051 },
    };

    // 80 % down the plot: −64 dB on the noise axis, the level a user saw read as −6.1 dB.
    const juce::Point<int> points[] = {
        { area.getX() + area.getWidth() * 3 / 10, area.getY() + area.getHeight() * 8 / 10 },
        { area.getX() + area.getWidth() * 7 / 10, area.getY() + area.getHeight() / 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.display->setToggleState (true, juce::sendNotificationSync);
        view->magPhaseSwitch->setToggleState (c.random, juce::sendNotificationSync);
        ASSERT_EQ (view->signalType.load(), c.random ? SignalType::noise : SignalType::impulse);

        if (c.shown)
        {
            for (auto p : points)
                expectReadout (p, {}, c.bottom, c.top, c.unit, c.tolerance);

            continue;
        }

        // Switched with the mouse over the plot: the readout of the mode before goes at once.
        EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return ! view->readout.isVisible(); }, 10000))
            << "the last readout stayed: " << view->readout.getText();

        for (auto p : points)
        {
            ASSERT_TRUE (pointAt (p));
            EXPECT_FALSE (view->readout.isVisible()) << view->readout.getText();
        }
    }

    // Leaving the plot takes the readout away.
    ASSERT_TRUE (pointAt (points[0]));
    ASSERT_TRUE (readoutAt (points[0]).isNotEmpty());
    ASSERT_TRUE (pointAt ({ area.getCentreX(), area.getBottom() + 20 }));
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return ! view->readout.isVisible(); }, 10000));
}

TEST_F (LinearReadoutTab, FollowsTheMouseOnTheZoomedAxesAfterADragZoom)
{
    view->magPhaseSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (view->signalType.load(), SignalType::noise);

    // Before the zoom, so the readout was showing when the drag began.
    expectReadout ({ area.getX() + 300, area.getY() + 520 }, {}, -80.0, 0.0, "dB", 0.051);

    // A drag right and down, clear of the Store button and the stored-graph list.
    const juce::Point<int> from { area.getX() + 150, area.getY() + 100 }, to { area.getX() + 450, area.getY() + 400 };
    ASSERT_TRUE (PostedMouse::drag (*view, from, to));

    const Zoom zoom { juce::Rectangle<int>::leftTopRightBottom (from.x, from.y, to.x, to.y) };
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return ! view->zoomTransform.isIdentity(); }, 10000)) << "the drag did not zoom";
    ASSERT_EQ (view->selection, zoom.selection.toFloat());

    // Point after point the readout comes along, reading the zoomed axes.
    const juce::Point<int> points[] = {
        { area.getX() + 100, area.getY() + 100 },
        { area.getX() + 600, area.getY() + 500 },
        { area.getX() + 300, area.getY() + 350 },
        { area.getRight() - 40, area.getBottom() - 30 },
    };

    for (auto p : points)
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        expectReadout (p, zoom, -80.0, 0.0, "dB", 0.051);
    }

    // On the phase display the same zoom holds.
    view->phaseToggle.setToggleState (true, juce::sendNotificationSync);
    expectReadout (points[1], zoom, -pi, pi, "rad", 0.0051);
}
