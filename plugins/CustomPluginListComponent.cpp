/*
 * Shows the known plug-ins in a table whose model reads either the full list or a filtered copy of
 * it. Typing in the search field rebuilds the copy and switches the table to it. An empty field
 * switches back to the full list. The table's row clicks, the load button and the close button
 * pass the chosen description or the close request to the owner's `loadPlugin` and
 * `hidePluginBrowser` callbacks. The scan-mode box stores its choice in the properties file under
 * "pluginScanMode".
 */
#include "plugins/CustomPluginListComponent.h"

namespace
{
    /** The search field's label: its idle text goes the moment editing starts, wherever the
        click or key that started it leaves the caret. */
    class SearchField : public LiveUpdateLabel
    {
    public:
        using LiveUpdateLabel::LiveUpdateLabel;

        // Clearing the editor once it has opened means the first key typed starts a fresh search
        // rather than being added to "Search...".
        void editorShown (juce::TextEditor* fieldEditor) override
        {
            LiveUpdateLabel::editorShown (fieldEditor);

            // The table already shows every plug-in for the idle text: nothing to filter.
            if (fieldEditor != nullptr && getText() == CustomPluginListComponent::searchIdleText)
                fieldEditor->setText ({}, false);
        }
    };
}

CustomPluginListComponent::CustomPluginListComponent (juce::AudioPluginFormatManager& formatManager,
                                                      juce::KnownPluginList& list,
                                                      const juce::File& deadMansPedalFile,
                                                      juce::PropertiesFile* props,
                                                      bool allowAsync)
    : juce::PluginListComponent (formatManager, list, deadMansPedalFile, props, allowAsync),
      fullList (list),
      properties (props)
{
    // Both buttons act on mouse down instead of on release.
    for (auto* button : { &loadButton, &closeButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
        button->setTriggeredOnMouseDown (true);
    }

    loadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffa500));
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));

    // The component itself is passed to the label.
    searchLabel = std::make_unique<SearchField> (this);
    searchLabel->setText (searchIdleText, juce::dontSendNotification);
    searchLabel->setEditable (true, false, false);
    for (auto id : { juce::Label::outlineColourId, juce::Label::textColourId, juce::Label::textWhenEditingColourId })
        searchLabel->setColour (id, juce::Colour (0xffd3d3d3));
    searchLabel->addListener (this);
    addAndMakeVisible (searchLabel.get());

    addAndMakeVisible (scanModeLabel);
    addAndMakeVisible (scanModeBox);
    scanModeLabel.attachToComponent (&scanModeBox, true);
    scanModeLabel.setJustificationType (juce::Justification::right);
    scanModeLabel.setSize (100, 30);
    scanModeBox.addItem ("In-process", 1);
    scanModeBox.addItem ("Out-of-process", 2);

    // The setting holds the box's item index, where 0 is "In-process" and 1 is "Out-of-process".
    // Without properties, the box starts with nothing selected and its changes are not saved.
    if (properties != nullptr)
    {
        // The notification is asynchronous, so it arrives after onChange has been set below, and
        // the restored choice is written back through onChange.
        scanModeBox.setSelectedItemIndex (properties->getIntValue ("pluginScanMode", 1), juce::sendNotificationAsync);
        scanModeBox.onChange = [this]
        {
            properties->setValue ("pluginScanMode", scanModeBox.getSelectedItemIndex());
        };
    }

    // The table starts with the full list.
    showList (fullList);
}

CustomPluginListComponent::~CustomPluginListComponent()
{
    // The table must not paint through a model that is going away with us.
    getTableListBox().setModel (nullptr);
}

// Each call builds a new model for the given list and hands it to the base component, which
// replaces the previous model. shownList follows which list that model reads.
void CustomPluginListComponent::showList (juce::KnownPluginList& list)
{
    shownList = &list;
    setTableModel (new MyTableModel (*this, list));
}

//==============================================================================
void CustomPluginListComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
}

void CustomPluginListComponent::resized()
{
    juce::PluginListComponent::resized();

    // The jmax calls keep the width and height at zero or above when the component is smaller than
    // its 2-pixel margins.
    auto r = getLocalBounds().reduced (2);
    r.setSize (juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()));
    // The button strip is 24 pixels high, or less on a shorter component.
    auto strip = r.removeFromBottom (juce::jmin (24, r.getHeight()));

    loadButton.setBounds (strip);
    loadButton.changeWidthToFitText (24);
    // The load button moves right by its own width plus 22. For example, a button 100 pixels wide
    // starts at x = 122.
    loadButton.setTopLeftPosition (2 + loadButton.getWidth() + 20, strip.getY());

    closeButton.setBounds (loadButton.getRight() + 20, loadButton.getY(), loadButton.getWidth(), loadButton.getHeight());
    // The search field takes a quarter of the component's width.
    searchLabel->setBounds (closeButton.getRight() + 20, closeButton.getY(), (int) (0.25 * getWidth()), closeButton.getHeight());

    // The table fills what remains above the strip, minus a 3-pixel gap.
    getTableListBox().setBounds (r.withTrimmedBottom (juce::jmin (3, r.getHeight())));

    auto& options = getOptionsButton();
    // The box is 130 pixels wide, and its right edge sits as far from the right side as the
    // options button sits from the left. For example, with options at x = 5 in an 800-pixel
    // component, the right edge is at 795.
    scanModeBox.setBounds (options.getBounds().withWidth (130).withRightX (getWidth() - options.getX()));
}

//==============================================================================
void CustomPluginListComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
    {
        auto& table = getTableListBox();

        if (table.getNumSelectedRows() == 0)
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "No plugin chosen",
                                                    "Please choose a plugin to analyze");
            return;
        }

        // Only this class's own model can map a row back to a description. Only the first selected
        // row is loaded.
        if (auto* model = dynamic_cast<MyTableModel*> (table.getModel()))
        {
            auto description = model->getDescription (table.getSelectedRow (0));

            if (loadPlugin)
                loadPlugin (description);
        }
    }
    else if (button == &closeButton)
    {
        if (hidePluginBrowser)
            hidePluginBrowser();
    }
}

// The filtered list is rebuilt from an XML copy of the full list on every change, so removing
// types from it never touches the full list. An empty text keeps every type. Otherwise a type
// stays when its name or manufacturer contains the text, ignoring case. For example, "eq" keeps
// "ParaEQ". Types that do not match are gathered first and removed afterwards.
void CustomPluginListComponent::filter (const juce::String& text)
{
    filteredList.clear();

    if (auto xml = fullList.createXml())
        filteredList.recreateFromXml (*xml);

    juce::Array<juce::PluginDescription> unmatched;

    for (auto& type : filteredList.getTypes())
        if (! (text.isEmpty() || type.name.containsIgnoreCase (text) || type.manufacturerName.containsIgnoreCase (text)))
            unmatched.add (type);

    for (auto& type : unmatched)
        filteredList.removeType (type);

    showList (filteredList);
}

void CustomPluginListComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // While the editor is open the label still holds the text it had before editing; the
    // editor holds what the user types.
    if (editor.getText().isEmpty())
        showList (fullList);
    else
        filter (editor.getText());
}

// Leaving an empty editor puts the idle text back.
void CustomPluginListComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
        searchLabel->setText (searchIdleText, juce::dontSendNotification);
}

// A field confirmed empty reads "Search..." again.
void CustomPluginListComponent::labelTextChanged (juce::Label* label)
{
    if (label == searchLabel.get() && label->getText().isEmpty())
        searchLabel->setText (searchIdleText, juce::dontSendNotification);
}

//==============================================================================
CustomPluginListComponent::MyTableModel::MyTableModel (CustomPluginListComponent& o, juce::KnownPluginList& l)
    : owner (o), list (l)
{
}

// The row count is read from the list on each call, so sorting, deleting and refiltering show up
// without the model needing to be told.
int CustomPluginListComponent::MyTableModel::getNumRows()
{
    return list.getNumTypes();
}

// Each call copies the types and returns a default description for a row out of range.
juce::PluginDescription CustomPluginListComponent::MyTableModel::getDescription (int row) const
{
    const auto types = list.getTypes();
    return juce::isPositiveAndBelow (row, types.size()) ? types.getReference (row) : juce::PluginDescription();
}

juce::String CustomPluginListComponent::MyTableModel::getCellText (int row, int column) const
{
    const auto types = list.getTypes();

    if (! juce::isPositiveAndBelow (row, types.size()))
        return {};

    const auto& d = types.getReference (row);

    // Column ids run from 1 to 5; any other id draws nothing.
    switch (column)
    {
        case 1: return d.name;
        case 2: return d.pluginFormatName;
        case 3: return d.category.isNotEmpty() ? d.category : "-";
        case 4: return d.manufacturerName;
        // The descriptive name appears only when it differs from the name, and empty items are
        // dropped. For example, name "Comp", descriptive name "Comp", version "1.2" gives "1.2".
        // Descriptive name "Comp Stereo" with an empty version gives "Comp Stereo".
        case 5:
        {
            juce::StringArray items;
            if (d.descriptiveName != d.name)
                items.add (d.descriptiveName);
            items.add (d.version);
            items.removeEmptyStrings();
            return items.joinIntoString (" - ");
        }
        default: return {};
    }
}

void CustomPluginListComponent::MyTableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (selected ? owner.findColour (juce::TextEditor::highlightColourId) : juce::Colour (0xff808080));
}

void CustomPluginListComponent::MyTableModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const auto text = getCellText (row, column);

    if (text.isEmpty())
        return;

    g.setColour (juce::Colour (0xfffaebd7));
    // The text is 70% of the row height, fitted to one line and squeezed to at most 0.9 of its
    // width.
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    g.drawFittedText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, 1, 0.9f);
}

void CustomPluginListComponent::MyTableModel::cellClicked (int row, int, const juce::MouseEvent& event)
{
    // A double click loads the row's plug-in. A right click shows all of its fields, and both may
    // happen for the same click.
    if (event.getNumberOfClicks() == 2)
    {
        auto description = getDescription (row);

        if (owner.loadPlugin)
            owner.loadPlugin (description);
    }

    if (event.mods.isRightButtonDown())
    {
        const auto d = getDescription (row);
        juce::String text = d.name;

        if (d.descriptiveName != d.name)
            text << "\n" << d.descriptiveName;

        text << "\n" << d.version << "\n" << d.manufacturerName << "\n" << d.pluginFormatName
             << "\n" << d.category << "\n\n" << d.fileOrIdentifier;

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Plug-in info", text);
    }
}

// This sorts the list currently shown, which may be the filtered copy. Column 5 does not sort.
void CustomPluginListComponent::MyTableModel::sortOrderChanged (int column, bool forwards)
{
    using Method = juce::KnownPluginList::SortMethod;

    switch (column)
    {
        case 1: list.sort (Method::sortAlphabetically, forwards); break;
        case 2: list.sort (Method::sortByFormat, forwards); break;
        case 3: list.sort (Method::sortByCategory, forwards); break;
        case 4: list.sort (Method::sortByManufacturer, forwards); break;
        default: break;
    }
}

// Each selected row's type is removed from the full list. It is also removed from the filtered
// copy when that copy is shown, so the table drops the row without searching again.
void CustomPluginListComponent::MyTableModel::deleteKeyPressed (int)
{
    auto& table = owner.getTableListBox();
    const auto selected = table.getSelectedRows();

    // Rows are walked from last to first because each removal shifts the rows after it, while the
    // lower rows still to be read stay in place.
    for (int row = table.getNumRows() - 1; row >= 0; --row)
    {
        if (! selected.contains (row))
            continue;

        const auto description = getDescription (row);
        owner.fullList.removeType (description);

        if (&list == &owner.filteredList)
            owner.filteredList.removeType (description);
    }
}
