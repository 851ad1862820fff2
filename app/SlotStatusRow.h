#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The line of a plug-in slot under the tab bar: "Reload when the plug-in file changes" (a
    toggle per slot; only the slot's number while a message is shown, the name as tooltip), the slot's last message (what happened to a plug-in run in a separate
    process, or that it was reloaded) and, after a fault, a "Reload" button. It is shown while
    the slot holds a plug-in or has something to report.
*/
class SlotStatusRow : public juce::Component
{
public:
    explicit SlotStatusRow (int slot);

    /** Shows a message; a fault is drawn as one and brings the "Reload" button. */
    void showMessage (const juce::String& text, bool isFault);

    /** Removes the message and the "Reload" button. */
    void clearMessage();

    bool hasFault() const noexcept              { return fault; }
    juce::String getMessage() const             { return message.getText(); }

    void resized() override;

    juce::ToggleButton watchToggle { "Reload when the plug-in file changes" };
    juce::TextButton reloadButton { "Reload" };
    juce::Label message;

private:
    bool fault = false;
    juce::String slotText;

    JUCE_DECLARE_NON_COPYABLE (SlotStatusRow)
};
