#include "app/SlotStatusRow.h"
#include "context/UiContext.h"

SlotStatusRow::SlotStatusRow (int slot)
{
    setName ("SlotStatusRow" + juce::String (slot));
    setInterceptsMouseClicks (false, true);

    slotText = "#" + juce::String (slot);
    watchToggle.setButtonText (slotText + " Reload when the plug-in file changes");
    watchToggle.setTooltip ("Reload when the plug-in file changes");
    watchToggle.setColour (juce::ToggleButton::textColourId, textColour);
    watchToggle.setColour (juce::ToggleButton::tickColourId, textColour);
    watchToggle.setColour (juce::ToggleButton::tickDisabledColourId, textColour.withAlpha (0.6f));
    addAndMakeVisible (watchToggle);

    message.setName ("SlotMessage" + juce::String (slot));
    message.setFont (juce::Font (14.0f, juce::Font::bold));
    message.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (message);

    addChildComponent (reloadButton);
}

void SlotStatusRow::showMessage (const juce::String& text, bool isFault)
{
    fault = isFault;
    message.setColour (juce::Label::textColourId, isFault ? juce::Colour (0xffff6060) : textColour);
    message.setColour (juce::Label::backgroundColourId, backgroundColour);
    message.setText (text, juce::dontSendNotification);
    reloadButton.setVisible (isFault);

    // With a message the toggle keeps only the slot's number (its name is its tooltip), so
    // that the message has the room.
    watchToggle.setButtonText (text.isEmpty() ? slotText + " Reload when the plug-in file changes" : slotText);
    resized();
}

void SlotStatusRow::clearMessage()
{
    fault = false;
    message.setText ({}, juce::dontSendNotification);
    reloadButton.setVisible (false);
    watchToggle.setButtonText (slotText + " Reload when the plug-in file changes");
    resized();
}

void SlotStatusRow::resized()
{
    auto area = getLocalBounds();
    watchToggle.setBounds (area.removeFromLeft (message.getText().isEmpty() ? 270 : 46));

    if (reloadButton.isVisible())
    {
        reloadButton.setBounds (area.removeFromLeft (64).reduced (0, 1));
        area.removeFromLeft (6);
    }

    // Only as wide as its text, on the window's background: a long message stays readable
    // where it runs under the plug-in names.
    const auto textWidth = juce::roundToInt (message.getFont().getStringWidthFloat (message.getText())) + 8;
    message.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), textWidth)));
}
