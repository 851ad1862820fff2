// The harmonic view's "Aliasing" display in a real window with OpenGL, switched on by a click
// posted to the window: the figures in the result boxes against closed forms (the cubic
// y = x + c·x³, whose third harmonic c/4 against a fundamental 1 + 3c/4 lies below Nyquist at
// 1 kHz and folds to fs − 3·f0 at 8 kHz; tanh(2 sin) from its Fourier series), "none above
// floor" for a pass-through at three rates and for a THD made of rounding dust, the marks on
// the screen where the folded harmonics of tanh land (columns and rows from the closed form),
// the text under the mouse over a mark, the tone on odd periods after every slider move, both
// slots and their difference, and the stored graphs shared with THD.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/CurvePixels.h"
#include "tests/views/PostedMouse.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/views/WindowTestHelpers.h"
#include "tests/support/PollUntil.h"
#include "analysis/SinePeriods.h"
#include "views/HarmonicAnalysisComponent.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double tanhDrive = 2.0;   // the tanh reference's default drive
    constexpr double cubic = 0.1;       // c of the polynomial reference's y = x + c·x³

    const juce::String minusSign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

    bool waitFor (const std::function<bool()>& condition, double seconds = 60.0)
    {
        return TestPolling::pollUntilPumping (condition, (int) (seconds * 1000.0), 5);
    }

    /** Sine coefficient b_k of tanh(drive · sin θ), by the trapezoidal rule over one period
        (exact to rounding for this smooth periodic function). */
    double tanhCoefficient (int k)
    {
        const int m = 1 << 14;
        double sum = 0.0;

        for (int n = 0; n < m; ++n)
        {
            const double theta = 2.0 * pi * n / m;
            sum += std::tanh (tanhDrive * std::sin (theta)) * std::sin (k * theta);
        }

        return 2.0 * sum / m;
    }

    /** The cubic's third harmonic against its fundamental at amplitude 1, in dB: sin³ =
        (3 sin θ − sin 3θ)/4. */
    double cubicThirdDb()
    {
        return 20.0 * std::log10 ((cubic / 4.0) / (1.0 + 3.0 * cubic / 4.0));
    }

    /** The odd number of periods per block nearest to a frequency, worked out here. */
    int nearestOdd (double hz, double rate, int blockSize)
    {
        const double periods = hz * blockSize / rate;
        const double below = 2.0 * std::floor ((periods - 1.0) / 2.0) + 1.0;
        return (int) (periods - below <= below + 2.0 - periods ? below : below + 2.0);
    }

    /** Where a harmonic of order k of a tone of f0 is heard at rate fs: k·f0 folded into 0 … fs/2. */
    double foldedHz (int k, double f0, double fs)
    {
        const double f = std::fmod (k * f0, fs);
        return f > fs / 2.0 ? fs - f : f;
    }

    /** The text of a frequency in the marks: kHz with one decimal from 1 kHz on. */
    juce::String frequencyText (double hz)
    {
        return hz >= 1000.0 ? juce::String (hz / 1000.0, 1) + " kHz" : juce::String (hz, 1) + " Hz";
    }

    /** The number at the end of a result line ("THD (SW1) : -12.3 dB", "Aliasing (SW1): none
        above floor -160 dB") or of a mark's text ("…, −15.3 dB"). */
    double figureOf (const juce::String& line)
    {
        const auto tail = line.contains ("floor ") ? line.fromLastOccurrenceOf ("floor ", false, false)
                        : line.contains (", ") ? line.fromLastOccurrenceOf (", ", false, false)
                        : line.fromLastOccurrenceOf (":", false, false);
        return tail.replace (minusSign, "-").trim().getDoubleValue();
    }

    class HarmonicAliasingTab : public ::testing::Test, protected ViewInWindow<HarmonicAnalysisComponent>
    {
    protected:
        void SetUp() override
        {
            WindowTest::parkRealPointer();
            show ("Klanquist aliasing view", true);
            ASSERT_TRUE (waitFor ([this] { return view->isShowing(); }));

            // The mouse enters away from the plot first. A mouse source that last saw a button
            // held (in an earlier test's window) spends its first event releasing it.
            ASSERT_TRUE (PostedMouse::moveTo (*view, { 5, 5 }));
            ASSERT_TRUE (PostedMouse::moveTo (*view, { 6, 6 }));
        }

        void TearDown() override   { close(); }

        ReferenceEngine& start (const char* uri, int slot, float rate = ReferenceEngine::sampleRate)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri, 0.0, rate));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, slot));
            view->updateControlsFromThread();
            return e;
        }

        /** Sets the polynomial reference's c (its control "a3", −1 … 1). */
        static void setCubic (ReferenceEngine& e, double c)
        {
            for (auto* parameter : e.plugin->getParameters())
                if (parameter->getName (32) == "a3")
                    parameter->setValue ((float) ((c - KQ_POLY_COEFF_MIN) / (KQ_POLY_COEFF_MAX - KQ_POLY_COEFF_MIN)));
        }

        /** A click with the left button at the middle of a component, as a user makes it, that
            ends once the pointer, parked again, has left the window: the posted moves of a
            later step alone lead the mouse. */
        static bool click (juce::Component& c)
        {
            return WindowTest::clickWithRealPointer (c)
                && waitFor ([] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr; }, 20.0);
        }

        /** Switches the display on with a click on its toggle. */
        void clickAliasing()
        {
            ASSERT_TRUE (view->aliasingToggle.isShowing());
            ASSERT_TRUE (click (view->aliasingToggle));
            ASSERT_TRUE (waitFor ([this] { return view->showsAliasing(); })) << "the click did not switch the display";
            EXPECT_EQ (view->signalType.load(), SignalType::sine);
        }

        /** The lines of result box `index`, polled until `accept` takes them. */
        juce::StringArray waitForBox (size_t index, const std::function<bool (const juce::StringArray&)>& accept)
        {
            juce::StringArray lines;
            waitFor ([&]
            {
                auto boxes = view->getResultBoxes();
                lines = boxes.size() > index ? boxes[index].lines : juce::StringArray();
                return accept (lines);
            });
            return lines;
        }

        /** The column of a frequency and the row of a level as the view's axes place them:
            20 Hz … fs/2 logarithmic, 0 … −200 dB. */
        float columnOf (double hz, float rate) const
        {
            const auto area = view->graphArea.toFloat();
            return area.getX() + area.getWidth() * (float) (std::log (hz / 20.0) / std::log (rate * 0.5 / 20.0));
        }

        float rowOf (double dB) const
        {
            const auto area = view->graphArea.toFloat();
            return area.getY() + area.getHeight() * (float) (-dB / 200.0);
        }

        /** Pixels of the alias colour in the 7-pixel-wide band of column x over rows y − 12 … y − 1
            (a mark sits just above the peak it points at), in view coordinates. */
        int aliasPixelsAbove (const juce::Image& shot, float x, float y) const
        {
            const auto origin = view->getScreenPosition();
            int found = 0;

            for (int row = (int) std::floor (y) - 12; row <= (int) std::floor (y) - 1; ++row)
                for (int column = (int) std::lround (x) - 3; column <= (int) std::lround (x) + 3; ++column)
                    found += CurvePixels::similar (shot.getPixelAt (origin.x + column, origin.y + row),
                                                   HarmonicAnalysisComponent::getAliasColour(), 16) ? 1 : 0;

            return found;
        }

        /** Alias-coloured pixels anywhere in one column of the plot. */
        int aliasPixelsInColumn (const juce::Image& shot, int column) const
        {
            const auto origin = view->getScreenPosition();
            const auto area = view->graphArea;
            int found = 0;

            for (int row = area.getY(); row < area.getBottom(); ++row)
                found += CurvePixels::similar (shot.getPixelAt (origin.x + column, origin.y + row),
                                               HarmonicAnalysisComponent::getAliasColour(), 16) ? 1 : 0;

            return found;
        }

        /** The marks' places and texts, for a failure's message. */
        std::string describeMarks()
        {
            std::string text;

            for (const auto& m : view->getMarks())
                text += "\n  (" + std::to_string (m.peak.x) + ", " + std::to_string (m.peak.y) + ") " + m.text.toStdString();

            return text;
        }

        /** The readout once it shows a mark's text with the mouse at this point of the view. */
        juce::String markTextAt (juce::Point<int> local)
        {
            if (! PostedMouse::moveTo (*view, local))
                return {};

            juce::String text;
            waitFor ([&]
            {
                text = view->readout.isVisible() ? view->readout.getText() : juce::String();
                return text.startsWith ("H");
            }, 20.0);
            return text;
        }
    };
}

TEST_F (HarmonicAliasingTab, TanhAtEightKilohertzShowsItsFoldedHarmonicsWhereTheFourierSeriesPutsThem)
{
    auto& e = start (KQ_URI_TANH, 1);
    clickAliasing();

    const float fs = ReferenceEngine::sampleRate;
    const int n = ReferenceEngine::blockSize;
    view->frequencySlider.setValue (8000.0, juce::sendNotificationSync);

    // The nearest odd count: 8000 Hz is 2972.1 periods of a 16384-sample block at 44.1 kHz.
    const int periods = nearestOdd (8000.0, fs, n);
    ASSERT_EQ (periods, 2973);
    ASSERT_EQ (e.engine->getSinePeriods(), periods);
    const double f0 = SinePeriods::toFrequency (periods, fs, n);

    // From the third harmonic on (24.0 kHz) every one lies above Nyquist; tanh is odd, so the
    // second (16.0 kHz) is absent and the THD below Nyquist is nothing but rounding.
    const double b1 = tanhCoefficient (1);
    double aliasPower = 0.0;

    for (int k = 3; k <= 99; k += 2)
        aliasPower += std::pow (tanhCoefficient (k) / b1, 2.0);

    const double aliasingTruth = 10.0 * std::log10 (aliasPower);

    const auto lines = waitForBox (0, [&] (const juce::StringArray& l)
    {
        return l.size() == 3 && l[2].startsWith ("Aliasing (SW1): ") && std::abs (figureOf (l[2]) - aliasingTruth) <= 0.05
                && l[0].startsWith ("THD (SW1) : none above floor ");
    });

    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString (" | ");
    EXPECT_NEAR (figureOf (lines[2]), aliasingTruth, 0.05) << lines[2];
    EXPECT_TRUE (lines[2].endsWith (" dB")) << lines[2];
    EXPECT_TRUE (lines[0].startsWith ("THD (SW1) : none above floor ") && lines[0].endsWith (" dB")) << lines[0];
    EXPECT_LE (figureOf (lines[0]), -100.0) << lines[0];
    std::cout << "[ measured ] tanh at " << f0 << " Hz: aliasing truth " << aliasingTruth << " dB, shown: "
              << lines.joinIntoString (" | ") << std::endl;

    // The marks of the three strongest folded harmonics, above their peaks.
    struct Expected { int order; double hz, levelDb; float x, y; };
    std::vector<Expected> expected;

    for (int k : { 3, 5, 7 })
    {
        const double level = 20.0 * std::log10 (std::abs (tanhCoefficient (k)));
        const double hz = foldedHz (k, f0, fs);
        expected.push_back ({ k, hz, 20.0 * std::log10 (std::abs (tanhCoefficient (k) / b1)), columnOf (hz, fs), rowOf (level) });
    }

    // Every place a harmonic of tanh(2 sin) lands (folded or not) that is not far below the
    // floor: nowhere else may a mark be.
    std::vector<float> landings;

    for (int k = 2; k <= 99; ++k)
        if (20.0 * std::log10 (std::abs (tanhCoefficient (k) / b1) + 1.0e-300) > -175.0)
            landings.push_back (columnOf (foldedHz (k, f0, fs), fs));

    const auto file = ViewWindow::screenshotFile ("harmonic-aliasing-tanh-8k.png");
    const auto shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& image)
    {
        for (const auto& x : expected)
            if (aliasPixelsAbove (image, x.x, x.y) < 3)
                return false;

        return true;
    }, 60000);

    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";
    ViewWindow::saveComponentArea (shot, *view, ViewWindow::screenshotFile ("harmonic-aliasing-tanh-8k-window.png"));

    for (const auto& x : expected)
        EXPECT_GE (aliasPixelsAbove (shot, x.x, x.y), 3) << "no mark above H" << x.order << " at " << x.hz << " Hz (see "
                                                        << file.getFullPathName() << ")";

    int stray = 0, looked = 0;

    for (int column = view->graphArea.getX(); column < view->graphArea.getRight(); ++column)
    {
        if (std::any_of (landings.begin(), landings.end(), [column] (float x) { return std::abs ((float) column - x) <= 8.0f; }))
            continue;

        ++looked;
        stray += aliasPixelsInColumn (shot, column);
    }

    EXPECT_GT (looked, view->graphArea.getWidth() / 2);
    EXPECT_EQ (stray, 0) << "alias-coloured pixels where no harmonic lands:" << describeMarks();

    // The mouse over each mark reads its order, where it came from, where it landed and its
    // level against the fundamental.
    for (const auto& x : expected)
    {
        const auto text = markTextAt ({ (int) std::lround (x.x), (int) std::lround (x.y) - 6 });
        const auto prefix = "H" + juce::String (x.order) + " folded: " + frequencyText (x.order * f0) + arrow + frequencyText (x.hz) + ", ";
        EXPECT_TRUE (text.startsWith (prefix)) << text << " (expected " << prefix << "...)";
        EXPECT_TRUE (text.contains (minusSign)) << text;
        EXPECT_NEAR (figureOf (text), x.levelDb, 0.06) << text;
        EXPECT_TRUE (text.endsWith (" dB")) << text;
    }

    // A name near the right edge stays inside the view.
    EXPECT_LE (view->readout.getRight(), view->getWidth());
}

TEST_F (HarmonicAliasingTab, CubicAliasesOnlyOnceItsThirdHarmonicPassesNyquist)
{
    // y = x + c·x³ at amplitude 1: the third harmonic is the only one. Below fs/6 it is THD
    // and nothing folds; above fs/6 (8 kHz at 44.1 kHz) it folds to fs − 3·f0, the same ratio
    // is the aliasing, and no harmonic stays below Nyquist: THD is none, not rounding dust.
    auto& e = start (KQ_URI_POLYNOMIAL, 1);
    setCubic (e, cubic);
    clickAliasing();

    const double truth = cubicThirdDb();

    struct Case { double hz; bool folds; };
    const Case cases[] = { { 1000.0, false }, { 8000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz).toStdString() + " Hz");
        view->frequencySlider.setValue (c.hz, juce::sendNotificationSync);
        const int periods = e.engine->getSinePeriods();
        ASSERT_EQ (periods, nearestOdd (c.hz, ReferenceEngine::sampleRate, ReferenceEngine::blockSize));
        ASSERT_EQ (3 * SinePeriods::toFrequency (periods, ReferenceEngine::sampleRate, ReferenceEngine::blockSize) > ReferenceEngine::sampleRate / 2.0, c.folds);

        const auto measured = [&] (const juce::String& line) { return line.endsWith (" dB") && std::abs (figureOf (line) - truth) <= 0.05; };
        const auto none = [] (const juce::String& line) { return line.contains (": none above floor ") && figureOf (line) <= -100.0; };

        const auto lines = waitForBox (0, [&] (const juce::StringArray& l)
        {
            return l.size() == 3 && (c.folds ? none (l[0]) && measured (l[2]) : measured (l[0]) && none (l[2]));
        });

        ASSERT_EQ (lines.size(), 3) << lines.joinIntoString (" | ");
        EXPECT_TRUE (lines[0].startsWith ("THD (SW1) : ")) << lines[0];
        EXPECT_TRUE (lines[2].startsWith ("Aliasing (SW1): ")) << lines[2];
        EXPECT_TRUE (c.folds ? none (lines[0]) : measured (lines[0])) << lines[0] << " (truth " << truth << " dB)";
        EXPECT_TRUE (c.folds ? measured (lines[2]) : none (lines[2])) << lines[2] << " (truth " << truth << " dB)";
        // Below fs/6 the third harmonic is marked in the slot's own colour (either channel's).
        if (! c.folds)
        {
            const double f0 = SinePeriods::toFrequency (periods, ReferenceEngine::sampleRate, ReferenceEngine::blockSize);
            const float x = columnOf (3.0 * f0, ReferenceEngine::sampleRate), y = rowOf (20.0 * std::log10 (cubic / 4.0));
            const auto origin = view->getScreenPosition();
            const auto shot = ViewWindow::screenshotUntil (ViewWindow::screenshotFile ("harmonic-aliasing-cubic-1k.png"), [&] (const juce::Image& image)
            {
                return CurvePixels::similar (image.getPixelAt (origin.x + (int) std::lround (x), origin.y + (int) std::floor (y) - 6), rightGraphColour, 16)
                    || CurvePixels::similar (image.getPixelAt (origin.x + (int) std::lround (x), origin.y + (int) std::floor (y) - 6), leftGraphColour, 16);
            }, 60000);
            ASSERT_TRUE (shot.isValid());
            const auto pixel = shot.getPixelAt (origin.x + (int) std::lround (x), origin.y + (int) std::floor (y) - 6);
            EXPECT_TRUE (CurvePixels::similar (pixel, rightGraphColour, 16) || CurvePixels::similar (pixel, leftGraphColour, 16))
                << "no mark in the slot's colour above the third harmonic: " << pixel.toDisplayString (false);
            EXPECT_EQ (aliasPixelsAbove (shot, x, y), 0) << "the harmonic is marked as an alias";
        }

        std::cout << "[ measured ] cubic c = 0.1 at " << c.hz << " Hz, truth " << truth << " dB: " << lines.joinIntoString (" | ") << std::endl;
    }
}

TEST_F (HarmonicAliasingTab, PassThroughFoldsNothingAtThreeRates)
{
    clickAliasing();

    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (juce::String (rate).toStdString() + " Hz");
        auto& e = start (KQ_URI_THRU, 1, rate);

        // The engine joins on an odd count (its own default may be even: 170 at 96 kHz).
        ASSERT_TRUE (waitFor ([&] { return e.engine->getSinePeriods() % 2 == 1; }));
        view->frequencySlider.setValue (8000.0, juce::sendNotificationSync);
        ASSERT_EQ (e.engine->getSinePeriods(), nearestOdd (8000.0, rate, ReferenceEngine::blockSize));

        const auto lines = waitForBox (0, [&] (const juce::StringArray& l)
        {
            return l.size() == 3 && l[2].startsWith ("Aliasing (SW1): none above floor ") && l[0].startsWith ("THD (SW1) : none above floor ");
        });

        ASSERT_EQ (lines.size(), 3) << lines.joinIntoString (" | ");
        EXPECT_TRUE (lines[2].endsWith (" dB")) << lines[2];
        EXPECT_LE (figureOf (lines[2]), -100.0) << lines[2];
        EXPECT_TRUE (lines[0].startsWith ("THD (SW1) : none above floor ")) << lines[0];
        std::cout << "[ measured ] pass-through at " << rate << " Hz: " << lines.joinIntoString (" | ") << std::endl;

        // Nothing to mark.
        EXPECT_TRUE (view->getMarks().empty()) << view->getMarks().front().text;

        e.engine->stopThread (5000);
    }
}

TEST_F (HarmonicAliasingTab, FrequencySliderSnapsToOddPeriodsWhileTheDisplayIsOn)
{
    auto& e = start (KQ_URI_TANH, 1);
    clickAliasing();
    const float fs = ReferenceEngine::sampleRate;
    const int n = ReferenceEngine::blockSize;

    // Chosen frequencies and the odd count nearest to each, kept within the slider's 20 Hz …
    // 20 kHz (7 periods would play 18.8 Hz, 7431 periods 20001.5 Hz).
    struct Case { double chosen; int periods; };
    const Case cases[] = { { 1000.0, 371 }, { 1002.0, 373 }, { 8000.0, 2973 }, { 20.0, 9 }, { 20000.0, 7429 } };

    for (const auto& c : cases)
    {
        view->frequencySlider.setValue (c.chosen, juce::sendNotificationSync);
        const int nearest = nearestOdd (c.chosen, fs, n);
        EXPECT_TRUE (nearest == c.periods || std::abs (nearest - c.periods) == 2) << c.chosen;
        EXPECT_EQ (e.engine->getSinePeriods(), c.periods) << c.chosen << " Hz";
        EXPECT_DOUBLE_EQ (view->frequencySlider.getValue(), SinePeriods::toFrequency (c.periods, fs, n)) << c.chosen << " Hz";
    }

    // Drags of the real slider's thumb to a few places along its track.
    auto& slider = view->frequencySlider;
    const auto track = slider.getLocalBounds().withTrimmedRight (slider.getTextBoxWidth());

    for (float share : { 0.3f, 0.55f, 0.8f })
    {
        const int from = (int) (track.getX() + track.getWidth() * slider.valueToProportionOfLength (slider.getValue()));
        const int to = (int) (track.getX() + track.getWidth() * share);
        ASSERT_TRUE (PostedMouse::drag (slider, { from, track.getCentreY() }, { to, track.getCentreY() }));

        const int periods = e.engine->getSinePeriods();
        EXPECT_EQ (periods % 2, 1) << "after a drag to " << share << " of the track: " << periods << " periods";
        EXPECT_DOUBLE_EQ (slider.getValue(), SinePeriods::toFrequency (periods, fs, n));
    }

    // Switched on with an even count playing, the display moves the tone to an odd one.
    ASSERT_TRUE (click (view->thdToggle));
    ASSERT_TRUE (waitFor ([&] { return ! view->showsAliasing(); }));
    view->frequencySlider.setValue (SinePeriods::toFrequency (372, fs, n), juce::sendNotificationSync);
    ASSERT_EQ (e.engine->getSinePeriods(), 372);
    clickAliasing();
    EXPECT_EQ (e.engine->getSinePeriods() % 2, 1) << e.engine->getSinePeriods();
    EXPECT_EQ (std::abs (e.engine->getSinePeriods() - 372), 1);
}

TEST_F (HarmonicAliasingTab, BothSlotsAndTheirDifferenceAreMarked)
{
    auto& tanh = start (KQ_URI_TANH, 1);
    auto& poly = start (KQ_URI_POLYNOMIAL, 2);
    setCubic (poly, cubic);
    clickAliasing();
    view->frequencySlider.setValue (8000.0, juce::sendNotificationSync);
    ASSERT_EQ (tanh.engine->getSinePeriods(), 2973);
    ASSERT_EQ (poly.engine->getSinePeriods(), 2973);

    // Each slot's box carries its own aliasing figure.
    const double cubicTruth = cubicThirdDb();
    const auto lines = waitForBox (1, [&] (const juce::StringArray& l)
    {
        return l.size() == 3 && l[2].startsWith ("Aliasing (SW2): ") && std::abs (figureOf (l[2]) - cubicTruth) <= 0.05;
    });
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString (" | ");
    const auto first = waitForBox (0, [] (const juce::StringArray& l) { return l.size() == 3 && l[2].startsWith ("Aliasing (SW1): -"); });
    ASSERT_EQ (first.size(), 3) << first.joinIntoString (" | ");
    EXPECT_GT (figureOf (first[2]), figureOf (lines[2]) + 10.0) << "tanh(2 sin) folds far more than the cubic";

    // The difference: slot 1's level minus slot 2's about the plot's middle. At the third
    // harmonic's landing place both slots have a mark, named for its slot.
    const float fs = ReferenceEngine::sampleRate;
    const double f0 = SinePeriods::toFrequency (2973, fs, ReferenceEngine::blockSize);
    const double hz = foldedHz (3, f0, fs);
    const float tanhRow = rowOf (20.0 * std::log10 (std::abs (tanhCoefficient (3))));
    const float polyRow = rowOf (20.0 * std::log10 (cubic / 4.0));
    const float x = columnOf (hz, fs);
    const float y = (float) view->graphArea.getCentreY() - (polyRow - tanhRow);

    view->showDifference = true;
    const auto file = ViewWindow::screenshotFile ("harmonic-aliasing-difference.png");
    const auto shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& image) { return aliasPixelsAbove (image, x, y) >= 3; }, 60000);
    ASSERT_TRUE (shot.isValid());
    EXPECT_GE (aliasPixelsAbove (shot, x, y), 3) << "no mark on the difference at " << hz << " Hz, (" << x << ", " << y
                                                  << ") (see " << file.getFullPathName() << ")" << describeMarks();

    const auto text = markTextAt ({ (int) std::lround (x), (int) std::lround (y) - 6 });
    const auto prefix = "H3 folded: " + frequencyText (3.0 * f0) + arrow + frequencyText (hz) + ", ";
    const auto parts = juce::StringArray::fromTokens (text, ";", "");
    ASSERT_EQ (parts.size(), 2) << text;
    EXPECT_TRUE (parts[0].trim().startsWith (prefix) && parts[0].trim().endsWith (" dB (SW1)")) << parts[0];
    EXPECT_TRUE (parts[1].trim().startsWith (prefix) && parts[1].trim().endsWith (" dB (SW2)")) << parts[1];
    EXPECT_NEAR (figureOf (parts[1].upToLastOccurrenceOf (" (", false, false)), cubicTruth, 0.06) << parts[1];
}

TEST_F (HarmonicAliasingTab, StoredGraphsAreTheThdDisplays)
{
    start (KQ_URI_TANH, 1);
    clickAliasing();

    const auto storedCount = [this]
    {
        const juce::ScopedLock sl (view->curveLock);
        return view->storedCurves.size();
    };

    ASSERT_EQ (storedCount(), 0u);
    ASSERT_TRUE (click (view->storeButton));
    ASSERT_TRUE (waitFor ([&] { return storedCount() > 0; }));
    const auto stored = storedCount();

    // THD shows the same stored graphs; IMD its own (none); back in the aliasing display they are there.
    struct Step { juce::ToggleButton* toggle; size_t expected; };
    const Step steps[] = { { &view->thdToggle, stored }, { &view->imdToggle, 0u }, { &view->aliasingToggle, stored } };

    for (const auto& s : steps)
    {
        ASSERT_TRUE (click (*s.toggle));
        ASSERT_TRUE (waitFor ([&] { return s.toggle->getToggleState(); }));
        EXPECT_EQ (storedCount(), s.expected);
    }

    // The sweep has no aliasing display: it leaves for THD, whose place the 2-D toggle takes.
    view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (view->showsAliasing());
    EXPECT_TRUE (view->thdToggle.getToggleState());
    EXPECT_FALSE (view->aliasingToggle.isVisible());
    EXPECT_TRUE (view->twoDToggle.isVisible());
    EXPECT_EQ (view->signalType.load(), SignalType::steppedSine);
}

TEST_F (HarmonicAliasingTab, OversamplingTheTanhReferenceLowersItsAliasingStepByStep)
{
    auto& e = start (KQ_URI_TANH, 1);
    clickAliasing();
    view->frequencySlider.setValue (8000.0, juce::sendNotificationSync);
    ASSERT_EQ (e.engine->getSinePeriods(), 2973);

    juce::AudioProcessorParameter* oversampling = nullptr;

    for (auto* parameter : e.plugin->getParameters())
        if (parameter->getName (32) == "Oversampling")
            oversampling = parameter;

    ASSERT_NE (oversampling, nullptr);

    // 1×, 2×, 4×, 8×: the control's four steps. No alias above the floor counts as lowest.
    const double none = -1000.0;
    std::vector<double> figures;

    for (int step = 0; step < 4; ++step)
    {
        oversampling->setValueNotifyingHost ((float) step / 3.0f);

        // The figure of a block played wholly after the change: two blocks on, the same text
        // as a block later.
        const auto changedAt = e.engine->blocksProcessed.load();
        juce::String seen;
        juce::int64 seenAt = -1;

        const auto lines = waitForBox (0, [&] (const juce::StringArray& l)
        {
            const auto block = e.engine->blocksProcessed.load();

            if (l.size() != 3 || block < changedAt + 2)
                return false;

            if (l[2] != seen)
            {
                seen = l[2];
                seenAt = block;
                return false;
            }

            return block >= seenAt + 2;
        });

        ASSERT_EQ (lines.size(), 3) << "step " << step;
        figures.push_back (lines[2].contains ("none above floor") ? none : figureOf (lines[2]));

        if (step > 0)
            EXPECT_LT (figures.back(), figures[(size_t) step - 1]) << lines[2] << " at " << (1 << step) << "x";
    }

    EXPECT_LE (figures[3], figures[0] - 30.0) << "8x against 1x";
}
