/*
 * Asks the cancel question in one of two ways: as a panel with its own Yes and No buttons, added
 * to the alert window that is modal at the moment, or as a box of its own through showAsync. The
 * panel owns itself. answer() or the host window's deletion detaches it and deletes it later on
 * the message thread. answer() clears the callback before calling it, and componentBeingDeleted()
 * clears it without calling, so the panel's callback runs at most once.
 */
#include "plugins/CancelQuestion.h"

void CancelQuestion::show (std::function<void (int)> callback)
{
    // Only an AlertWindow can take the panel; any other modal component, or none, leads to the
    // separate box below.
    if (auto* modal = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
    {
        new CancelQuestion (*modal, std::move (callback));   // deletes itself
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle (title)
                       .withMessage (message)
                       .withButton ("Yes")
                       .withButton ("No");
    juce::AlertWindow::showAsync (options, std::move (callback));
}

CancelQuestion::CancelQuestion (juce::AlertWindow& window, std::function<void (int)> cb)
    : juce::Component (title), host (&window), callback (std::move (cb))
{
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (juce::Font (13.0f));
    messageLabel.setJustificationType (juce::Justification::topLeft);

    for (auto* c : std::initializer_list<juce::Component*> { &messageLabel, &yesButton, &noButton })
        addAndMakeVisible (c);

    yesButton.onClick = [this] { answer (1); };
    noButton.onClick  = [this] { answer (0); };

    setSize (420, 84);
    window.addComponentListener (this);
    window.addCustomComponent (this);
}

CancelQuestion::~CancelQuestion()
{
    if (host != nullptr)
        host->removeComponentListener (this);
}

void CancelQuestion::resized()
{
    auto r = getLocalBounds().reduced (4);
    auto buttons = r.removeFromBottom (26);
    messageLabel.setBounds (r);
    yesButton.setBounds (buttons.removeFromLeft (80));
    buttons.removeFromLeft (10);
    noButton.setBounds (buttons.removeFromLeft (80));
}

void CancelQuestion::answer (int result)
{
    if (callback == nullptr)
        return;

    // Moved out and cleared first, so a second click before the deferred deletion finds no
    // callback and returns.
    auto cb = std::move (callback);
    callback = nullptr;

    if (host != nullptr)
    {
        // Searched from the end, so removing an entry does not shift the ones still to be checked.
        for (int i = host->getNumCustomComponents(); --i >= 0;)
            if (host->getCustomComponent (i) == this)
                host->removeCustomComponent (i);

        host->removeChildComponent (this);
    }

    setVisible (false);
    // Deletion waits for the message loop because answer() runs inside a button's onClick, and
    // that button is a member of this object.
    juce::MessageManager::callAsync ([this] { delete this; });
    cb (result);
}

void CancelQuestion::componentBeingDeleted (juce::Component& component)
{
    // The window goes away unanswered (the scan ended): leave it, then go.
    component.removeComponentListener (this);
    component.removeChildComponent (this);
    host = nullptr;
    callback = nullptr;
    juce::MessageManager::callAsync ([this] { delete this; });
}
