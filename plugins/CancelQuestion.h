#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/**
    The question "Taking looong..." asked while a plug-in takes long to identify.

    JUCE's scan dialog ends the whole scan as soon as another modal box comes in front of its
    progress window (it checks every few milliseconds that its window is the foremost modal
    one), so a box of its own would stop the scan it asks about. While a modal box is up, the
    question therefore joins it as a panel with its own "Yes" and "No"; otherwise it is a box of
    its own. Either way nothing waits for the answer.
*/
class CancelQuestion : public juce::Component,
                       private juce::ComponentListener
{
public:
    static constexpr const char* title = "Taking looong...";
    static constexpr const char* message = "Shall we cancel the scan of this plugin? Note: if this is a shell plugin (like Waves), "
                                           "the scan can indeed take a long time.";

    /** Asks; `callback` receives 1 for "Yes" and 0 for "No", on the message thread, once (or
        never, when the window holding the question goes away unanswered). */
    static void show (std::function<void (int)> callback);

    ~CancelQuestion() override;

private:
    CancelQuestion (juce::AlertWindow& host, std::function<void (int)> callback);

    void answer (int result);
    void resized() override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Label messageLabel;   // the window shows the title (the component's name) above it
    juce::TextButton yesButton { "Yes" }, noButton { "No" };
    juce::Component::SafePointer<juce::AlertWindow> host;
    std::function<void (int)> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CancelQuestion)
};
