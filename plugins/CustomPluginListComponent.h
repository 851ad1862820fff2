#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "plugins/LiveUpdateLabel.h"
#include <functional>

/**
    The plug-in list browser: the known plug-ins in a table with the platform's scan menu,
    a live search over names and manufacturers, sorting, deletion, the scan mode, and loading
    the chosen plug-in into a slot.

    The owner is reached through two callbacks, so the browser does not depend on the program's
    main component: `loadPlugin` receives the chosen description (slot -1: the first empty
    slot, else slot 2) and `hidePluginBrowser` takes the browser away.
*/
class CustomPluginListComponent : public juce::PluginListComponent,
                                  public juce::Button::Listener,
                                  public juce::TextEditor::Listener,
                                  public juce::Label::Listener
{
public:
    CustomPluginListComponent (juce::AudioPluginFormatManager& formatManager,
                               juce::KnownPluginList& list,
                               const juce::File& deadMansPedalFile,
                               juce::PropertiesFile* properties,
                               bool allowPluginsWhichRequireAsynchronousInstantiation);
    ~CustomPluginListComponent() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void labelTextChanged (juce::Label*) override;

    //==============================================================================
    /** The table's model: one row per plug-in of `list` (the full list or the search result). */
    class MyTableModel : public juce::TableListBoxModel
    {
    public:
        MyTableModel (CustomPluginListComponent& owner, juce::KnownPluginList& list);

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
        void cellClicked (int row, int column, const juce::MouseEvent&) override;
        void sortOrderChanged (int column, bool forwards) override;
        void deleteKeyPressed (int lastRowSelected) override;

        /** The description at `row`, or an empty one past the end. */
        juce::PluginDescription getDescription (int row) const;

        /** The cell text as drawn. */
        juce::String getCellText (int row, int column) const;

        CustomPluginListComponent& owner;
        juce::KnownPluginList& list;
    };

    /** The list the table shows now. */
    juce::KnownPluginList& getShownList() const noexcept   { return *shownList; }

    //==============================================================================
    juce::KnownPluginList filteredList;
    juce::KnownPluginList& fullList;
    juce::TextButton loadButton { "Load plugin" }, closeButton { "Close..." };
    /** The search field. It reads "Search..." (searchIdleText) while idle; editing starts on
        an empty field, so what is typed is what is searched, and a field left empty reads
        "Search..." again. */
    std::unique_ptr<LiveUpdateLabel> searchLabel;
    static constexpr const char* searchIdleText = "Search...";
    juce::Label scanModeLabel { {}, "Scan mode" };
    juce::ComboBox scanModeBox;

    std::function<void (juce::PluginDescription&)> loadPlugin;
    std::function<void()> hidePluginBrowser;

private:
    void showList (juce::KnownPluginList& list);
    void filter (const juce::String& text);

    juce::KnownPluginList* shownList = nullptr;
    juce::PropertiesFile* properties = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginListComponent)
};
