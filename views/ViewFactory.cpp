#include "views/ViewFactory.h"
#include "views/Sweep2DThread.h"
#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/PerformanceComponent.h"
#include "engine/AudioThread.h"
#include "measurements/MeasurementRegistry.h"
#include "render/OpenGLGraph.h"

std::unique_ptr<ParentTabComponent> ViewFactory::create (MeasurementAnalysis analysis, const MeasurementSettings& settings)
{
    std::unique_ptr<ParentTabComponent> view;

    switch (analysis)
    {
        case MeasurementAnalysis::linearImpulse:
        case MeasurementAnalysis::linearNoise:
        case MeasurementAnalysis::decay:            view = std::make_unique<LinearAnalysisComponent>(); break;
        case MeasurementAnalysis::thd:
        case MeasurementAnalysis::imd:
        case MeasurementAnalysis::thdSweep:
        case MeasurementAnalysis::gainSweep:
        case MeasurementAnalysis::sweep2D:
        case MeasurementAnalysis::aliasingSweep:
        case MeasurementAnalysis::aliasing:         view = std::make_unique<HarmonicAnalysisComponent>(); break;
        case MeasurementAnalysis::hammerstein:      view = std::make_unique<HammersteinAnalysisComponent>(); break;
        case MeasurementAnalysis::scope:
        case MeasurementAnalysis::waveshape:        view = std::make_unique<OscilloscopeComponent>(); break;
        case MeasurementAnalysis::dynamicsRamp:
        case MeasurementAnalysis::attackRelease:    view = std::make_unique<DynamicsComponent>(); break;
        case MeasurementAnalysis::performance:
        case MeasurementAnalysis::realtime:         view = std::make_unique<PerformanceComponent>(); break;
        case MeasurementAnalysis::specSheet:        break; // a page of its own, drawn from several views' data
    }

    if (view != nullptr)
        configure (*view, analysis, settings);

    return view;
}

void ViewFactory::configure (ParentTabComponent& view, MeasurementAnalysis analysis, const MeasurementSettings& settings)
{
    // The mode and signal the measurement ran with are the ones the view's controls pick.
    // Only the view's own state is set: the engines keep what they measured.
    if (auto unit = MeasurementRegistry::create (analysis, settings))
    {
        OpenGLGraph::ScopedPause pause (*view.openGLGraph);
        view.analysisMode = unit->getAnalysisMode();
        view.signalType = unit->getSignalType();
    }

    // The other views' switches as a user sets them for the analysis; no engine is attached
    // yet, so their handlers change only the view.
    if (auto* harmonic = dynamic_cast<HarmonicAnalysisComponent*> (&view))
    {
        const bool gainOrImd = analysis == MeasurementAnalysis::imd || analysis == MeasurementAnalysis::gainSweep;
        const bool sweep = analysis == MeasurementAnalysis::thdSweep || analysis == MeasurementAnalysis::gainSweep
                            || analysis == MeasurementAnalysis::sweep2D || analysis == MeasurementAnalysis::aliasingSweep;
        auto& display = gainOrImd ? harmonic->imdToggle
                      : analysis == MeasurementAnalysis::aliasing ? harmonic->aliasingToggle : harmonic->thdToggle;
        display.setToggleState (true, juce::sendNotificationSync);
        harmonic->sweepSwitch->setToggleState (sweep, juce::sendNotificationSync);

        if (analysis == MeasurementAnalysis::sweep2D)
            harmonic->twoDToggle.setToggleState (true, juce::sendNotificationSync);
    }

    if (auto* scope = dynamic_cast<OscilloscopeComponent*> (&view))
        scope->modeSwitch->setToggleState (analysis == MeasurementAnalysis::waveshape, juce::sendNotificationSync);

    if (auto* dynamics = dynamic_cast<DynamicsComponent*> (&view))
        dynamics->modeSwitch->setToggleState (analysis == MeasurementAnalysis::attackRelease, juce::sendNotificationSync);

    if (auto* linear = dynamic_cast<LinearAnalysisComponent*> (&view))
    {
        linear->linearRange = settings.linearRangeDb;

        auto& toggle = settings.linearDisplay == LinearDisplay::impulseResponse ? linear->irToggle
                     : settings.linearDisplay == LinearDisplay::phase ? linear->phaseToggle
                     : settings.linearDisplay == LinearDisplay::groupDelay ? linear->groupDelayToggle
                     : settings.linearDisplay == LinearDisplay::decay ? linear->decayToggle : linear->magnitudeToggle;
        toggle.setToggleState (true, juce::sendNotificationSync);
        linear->removeLatencyToggle.setToggleState (settings.removeLatency, juce::sendNotificationSync);
        linear->decayStepMs = settings.decayStepMs;
        linear->decaySlices = settings.decaySlices;
        linear->setSmoothing (settings.smoothing, false);

        // The Delta/Random switch as a user leaves it; its click handler would also retune
        // the engines, which must keep the blocks they measured.
        const bool noise = analysis == MeasurementAnalysis::linearNoise;
        linear->magPhaseSwitch->setToggleState (noise, juce::dontSendNotification);
        linear->levelSlider.setVisible (! noise);
        linear->levelSlider.setValue (settings.levelDb, juce::dontSendNotification);
    }
}

void ViewFactory::showEngines (ParentTabComponent& view, const std::vector<std::shared_ptr<AudioThread>>& engines)
{
    view.setFirstSlotThread (engines.size() > 0 ? engines[0] : nullptr);
    view.setSecondSlotThread (engines.size() > 1 ? engines[1] : nullptr);

    if (auto* linear = dynamic_cast<LinearAnalysisComponent*> (&view))
        linear->updateLatencyNotes();

    // The Hammerstein view analyses a capture on its timer, and the 2-D image is built by the
    // harmonic view's worker under the message-manager lock: a picture taken at once needs
    // both done first.
    if (auto* hammerstein = dynamic_cast<HammersteinAnalysisComponent*> (&view))
        hammerstein->analyseNow();

    if (auto* harmonic = dynamic_cast<HarmonicAnalysisComponent*> (&view);
        harmonic != nullptr && harmonic->signalType.load() == SignalType::longSweep && ! engines.empty()
         && harmonic->sweep2DThread->isThreadRunning())
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;

        while (harmonic->sweep2DThread->imagesBuilt.load() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

juce::Rectangle<int> ViewFactory::viewBoundsInContent (int contentWidth, int contentHeight)
{
    // The main window puts its tabs below a row as deep as their own tab bar; the tabs then
    // give each view what their bar and outline leave. A real TabbedComponent says what
    // that is for this size.
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    const int depth = tabs.getTabBarDepth();
    juce::Component content;
    tabs.addTab ("view", juce::Colours::grey, &content, false);
    tabs.setBounds (0, depth, contentWidth, juce::jmax (0, contentHeight - depth));
    tabs.resized();
    return content.getBounds() + tabs.getPosition();
}
