// The plug-in list browser in the real window: search, sorting, deletion, loading and how it
// covers the graph. Mouse and keys come from xdotool, as a user's would.
#include "tests/plugins/PluginTestSupport.h"
#include "plugins/PluginWindow.h"
#include "app/ReferencePluginDefaults.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

using namespace PluginTestSupport;

class PluginListBrowserTest : public ::testing::Test
{
protected:
    // The stored settings get scan mode "0" and an empty list. After the window is built, the
    // reference types are added by hand from the parent folder of the LV2 reference directory; the
    // count check only sets a floor.
    void SetUp() override
    {
        // No stored list: the newcomer's reference plug-ins (found in process) fill it.
        resetSettings (settingsWithList ({ { "pluginScanMode", "0" } }, {}));
        ui = std::make_unique<MainWindow>();
        ReferencePluginDefaults::addTo (list(), main().formatManager, juce::File (KLANQUIST_REFERENCE_LV2_DIR).getParentDirectory());
        ASSERT_GE (list().getNumTypes(), 15) << "the reference plug-ins are offered";

        // Plug-ins whose names and manufacturers tell the search apart.
        addType ("Alpha Compressor", "Zebra Audio", "Dynamics");
        addType ("Beta Delay", "yak works", "Delay");
        addType ("Gamma EQ", "AMPLE sound", "EQ");
    }

    void TearDown() override
    {
        // Closes any "No plugin chosen" alert still open before the window goes. Settings are
        // reset only after the window is destroyed.
        dismissAll ("No plugin chosen");
        ui.reset();
        resetSettings();
    }

    void addType (const juce::String& name, const juce::String& manufacturer, const juce::String& category)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.manufacturerName = manufacturer;
        d.category = category;
        d.pluginFormatName = "LADSPA";
        // The file path is built from the name with dashes for spaces, and the name's hash fills
        // both ids.
        d.fileOrIdentifier = "/nonexistent/" + name.replaceCharacter (' ', '-') + ".so";
        d.uniqueId = d.deprecatedUid = name.hashCode();
        list().addType (d);
    }

    // These accessors reach into the window and are valid only while ui is set, that is, between
    // SetUp and TearDown.
    MainContentComponent& main()                { return *ui->main; }
    CustomPluginListComponent& browser()        { return *ui->main->pluginBrowser; }
    juce::KnownPluginList& list()               { return ui->main->knownPluginList; }
    juce::TableListBox& table()                 { return browser().getTableListBox(); }

    juce::StringArray shownNames()
    {
        // Names in the order of the browser's shown list, which is the filtered list while a
        // search is active.
        juce::StringArray names;
        for (auto& type : browser().getShownList().getTypes())
            names.add (type.name);
        return names;
    }

    /** Names that match the text as the search defines it: name or manufacturer, any case. */
    juce::StringArray expectedMatches (const juce::String& text)
    {
        juce::StringArray names;
        // Built from the full list, so it checks the browser's filter without using the browser's
        // own code. Its order follows the list, so callers sort before comparing.
        for (auto& type : list().getTypes())
            if (type.name.containsIgnoreCase (text) || type.manufacturerName.containsIgnoreCase (text))
                names.add (type.name);
        return names;
    }

    void clickRow (int row, int clicks = 1)
    {
        // The row's position is relative to the table, and the click lands at a fixed x of 60
        // inside it.
        auto area = table().getRowPosition (row, true);
        click (table(), { 60, area.getCentreY() }, clicks);
    }

    std::unique_ptr<MainWindow> ui;
};

TEST_F (PluginListBrowserTest, ShowingCoversTheGraphAndHidingRestoresIt)
{
    auto* view = main().getCurrentView();
    ASSERT_NE (view, nullptr);

    for (bool graphVisible : { true, false })
    {
        SCOPED_TRACE (graphVisible ? "graph visible" : "graph hidden");
        // Runs once with the graph visible and once hidden. Closing the browser must restore
        // whichever state was there before, not simply make the graph visible.
        view->openGLGraph->setVisible (graphVisible);

        click (*main().tabs.pluginList, { 14, 14 });
        ASSERT_TRUE (pollUntilPumping ([&] { return browser().isShowing(); }, 5000));
        // The browser takes the bounds of the tabs, so it covers the graph completely.
        EXPECT_EQ (browser().getBounds(), main().tabs.getBounds());
        EXPECT_FALSE (view->openGLGraph->isVisible());
        {
            // readyToRender is read under renderLock, the lock that guards it.
            const juce::ScopedLock sl (view->openGLGraph->renderLock);
            EXPECT_FALSE (view->openGLGraph->readyToRender);
        }

        click (browser(), browser().closeButton.getBounds().getCentre());
        ASSERT_TRUE (pollUntilPumping ([&] { return browser().getParentComponent() == nullptr; }, 5000));
        // Visibility comes back as it was before the browser opened; readyToRender is true again
        // in both cases.
        EXPECT_EQ (view->openGLGraph->isVisible(), graphVisible);
        const juce::ScopedLock sl (view->openGLGraph->renderLock);
        EXPECT_TRUE (view->openGLGraph->readyToRender);
    }

    // The menu item does the same as the button.
    main().showPluginBrowser();
    EXPECT_TRUE (browser().isShowing());
    main().hidePluginBrowser();
    EXPECT_FALSE (browser().isShowing());
}

TEST_F (PluginListBrowserTest, TypingFiltersAtEachKeystrokeAndEmptyFieldSaysSearch)
{
    main().showPluginBrowser();
    ASSERT_EQ (browser().searchLabel->getText(), "Search...");

    click (browser(), browser().searchLabel->getBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return browser().searchLabel->isBeingEdited(); }, 5000));
    auto* editor = browser().searchLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "") << "editing starts on an empty field, not on the prompt";

    // "mPl": each letter narrows the list; "mpl" only in the maker "AMPLE sound", in another case.
    juce::String typed;
    // After each key, the test waits until the editor holds the typed text and pumps for 20 ms, so
    // the filter has run before the comparison. Both sides are sorted because only which names are
    // shown matters.
    for (auto key : { "m", "P", "l" })
    {
        typed += key;
        xdotool ({ "type", "--delay", "20", key });
        ASSERT_TRUE (pollUntilPumping ([&] { return editor->getText() == typed; }, 5000)) << typed;
        pumpMessages (20);

        auto expected = expectedMatches (typed);
        auto shown = shownNames();
        expected.sort (true);
        shown.sort (true);
        EXPECT_EQ (shown.joinIntoString (","), expected.joinIntoString (",")) << "after typing " << typed;
    }
    EXPECT_EQ (shownNames(), juce::StringArray ("Gamma EQ")) << "found through its maker AMPLE sound";

    // Clearing the field shows everything again; leaving it empty brings "Search..." back.
    for (int i = 0; i < 3; ++i)
        xdotool ({ "key", "BackSpace" });
    ASSERT_TRUE (pollUntilPumping ([&] { return editor->getText().isEmpty(); }, 5000));
    pumpMessages (20);
    EXPECT_EQ (shownNames().size(), list().getNumTypes());

    // Return ends editing, and the empty field shows the prompt again.
    xdotool ({ "key", "Return" });
    ASSERT_TRUE (pollUntilPumping ([&] { return ! browser().searchLabel->isBeingEdited(); }, 5000));
    EXPECT_EQ (browser().searchLabel->getText(), "Search...");
}

TEST_F (PluginListBrowserTest, HoweverEditingStartsTheSearchIsWhatWasTyped)
{
    main().showPluginBrowser();
    // The field's bounds are relative to the browser, the same component the clicks are aimed at.
    const auto field = browser().searchLabel->getBounds();
    const auto typed = juce::String ("compressor");
    auto expected = expectedMatches (typed);
    expected.sort (true);
    ASSERT_TRUE (expected.contains ("Alpha Compressor"));

    // A click opens the editor; a second click or a double click then puts the caret or a
    // selection inside whatever the field holds.
    struct Case { const char* name; std::function<void()> startEditing; };
    const Case cases[] = {
        { "one click", [&] { click (browser(), field.getCentre()); } },
        { "a click, then a click into the field", [&]
          {
              click (browser(), field.getCentre());
              // The test waits for the editor to open, so the second click lands inside it.
              pollUntilPumping ([&] { return browser().searchLabel->isBeingEdited(); }, 5000);
              click (browser(), { field.getRight() - 10, field.getCentreY() });
          } },
        { "a double click", [&] { click (browser(), { field.getX() + 20, field.getCentreY() }, 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the prompt, which the previous case's cleanup puts back.
        ASSERT_EQ (browser().searchLabel->getText(), "Search...");

        // Away first: a synchronous move to where the pointer already is waits for a motion
        // that never comes.
        xdotool ({ "mousemove", "0", "0" });
        c.startEditing();
        ASSERT_TRUE (pollUntilPumping ([&] { return browser().searchLabel->isBeingEdited(); }, 5000));
        auto* editor = browser().searchLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // However editing starts, the prompt must be gone from the editor; otherwise the typed
        // text would be added to "Search..." and match nothing.
        ASSERT_TRUE (pollUntilPumping ([&] { return editor->getText().isEmpty(); }, 5000)) << editor->getText();

        xdotool ({ "type", "--delay", "20", typed });
        ASSERT_TRUE (pollUntilPumping ([&] { return editor->getText() == typed; }, 5000)) << editor->getText();
        // Polled, because the filter may update after the editor's text does.
        EXPECT_TRUE (pollUntilPumping ([&]
        {
            auto shown = shownNames();
            shown.sort (true);
            return shown == expected;
        }, 5000)) << "shown: " << shownNames().joinIntoString (", ") << "; expected: " << expected.joinIntoString (", ");

        // Emptied and left, the field reads "Search..." again and the table shows everything.
        xdotool ({ "key", "ctrl+a", "BackSpace", "Return" });
        ASSERT_TRUE (pollUntilPumping ([&] { return ! browser().searchLabel->isBeingEdited(); }, 5000));
        EXPECT_TRUE (pollUntilPumping ([&] { return browser().searchLabel->getText() == "Search..."; }, 5000))
            << browser().searchLabel->getText();
        EXPECT_EQ (shownNames().size(), list().getNumTypes());
    }
}

TEST_F (PluginListBrowserTest, SortingFollowsEachSortableColumn)
{
    main().showPluginBrowser();
    auto& header = table().getHeader();

    using Key = std::function<juce::String (const juce::PluginDescription&)>;
    // Each case pairs a column id with the field of the type that this column is expected to sort
    // by.
    struct Case { int column; Key key; };
    const Case cases[] = {
        { 1, [] (const juce::PluginDescription& d) { return d.name; } },
        { 2, [] (const juce::PluginDescription& d) { return d.pluginFormatName; } },
        { 3, [] (const juce::PluginDescription& d) { return d.category; } },
        { 4, [] (const juce::PluginDescription& d) { return d.manufacturerName; } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("column " + std::to_string (c.column));
        // The index counts only visible columns, the same way getColumnPosition counts them.
        auto columnArea = header.getColumnPosition (header.getIndexOfColumnId (c.column, true));
        click (header, columnArea.getCentre());
        ASSERT_TRUE (pollUntilPumping ([&] { return header.getSortColumnId() == c.column; }, 5000));

        // The table re-sorts on the message thread after the header has changed.
        const bool forwards = header.isSortedForwards();
        auto sortedByKey = [&]
        {
            auto shown = browser().getShownList().getTypes();
            for (int i = 1; i < shown.size(); ++i)
            {
                // compareNatural orders numbers inside text by value; equal keys (order 0) are
                // allowed in either direction.
                auto order = c.key (shown[i - 1]).compareNatural (c.key (shown[i]));
                if (forwards ? order > 0 : order < 0)
                    return false;
            }
            return true;
        };
        // The result is ignored here; the loop below reports the exact pair that is out of order.
        pollUntilPumping (sortedByKey, 5000);

        auto types = browser().getShownList().getTypes();
        for (int i = 1; i < types.size(); ++i)
        {
            auto order = c.key (types[i - 1]).compareNatural (c.key (types[i]));
            EXPECT_TRUE (forwards ? order <= 0 : order >= 0) << c.key (types[i - 1]) << " / " << c.key (types[i]);
        }
    }

    // The description column does not sort: the order stays as it was.
    const auto before = shownNames();
    // Column 5 is found the same way. Pumping for 200 ms gives any re-sort time to happen before
    // the order is compared.
    auto descArea = header.getColumnPosition (header.getIndexOfColumnId (5, true));
    click (header, descArea.getCentre());
    pumpMessages (200);
    EXPECT_EQ (shownNames(), before);
}

TEST_F (PluginListBrowserTest, DeletingSelectedRowsRemovesThemFromBothListsAndTheStoredFile)
{
    main().showPluginBrowser();

    // Search "a", then delete two rows of the result.
    click (browser(), browser().searchLabel->getBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return browser().searchLabel->isBeingEdited(); }, 5000));
    xdotool ({ "type", "a" });
    // The shown list becomes the filtered list once the typed "a" takes effect; comparing
    // addresses proves the search is active.
    ASSERT_TRUE (pollUntilPumping ([&] { return &browser().getShownList() == &browser().filteredList; }, 5000));
    // Return ends editing, so the Delete key later goes to the table rather than the search field.
    xdotool ({ "key", "Return" });
    pumpMessages (50);

    const auto numAll = list().getNumTypes();
    const auto numShown = browser().getShownList().getNumTypes();
    // At least three rows are needed so that rows 0 and 2 both exist.
    ASSERT_GE (numShown, 3);
    // Copies are taken before the deletion, for checking afterwards.
    const auto first = browser().getShownList().getTypes()[0];
    const auto third = browser().getShownList().getTypes()[2];

    clickRow (0);
    ASSERT_TRUE (pollUntilPumping ([&] { return table().isRowSelected (0); }, 5000));
    // Holding ctrl makes the second click add row 2 to the selection instead of replacing row 0.
    xdotool ({ "keydown", "ctrl" });
    clickRow (2);
    xdotool ({ "keyup", "ctrl" });
    ASSERT_TRUE (pollUntilPumping ([&] { return table().getNumSelectedRows() == 2; }, 5000));

    xdotool ({ "key", "Delete" });
    // Deleting from the filtered view must also remove both types from the full list.
    ASSERT_TRUE (pollUntilPumping ([&] { return list().getNumTypes() == numAll - 2; }, 5000));
    EXPECT_EQ (browser().getShownList().getNumTypes(), numShown - 2);

    for (auto& gone : { first, third })
    {
        EXPECT_FALSE (shownNames().contains (gone.name)) << gone.name;
        for (auto& type : list().getTypes())
            EXPECT_FALSE (type.isDuplicateOf (gone)) << gone.name;
    }

    // and from the stored list
    ASSERT_TRUE (pollUntilPumping ([&] { return appProperties->getUserSettings()->getXmlValue ("pluginList") != nullptr; }, 5000));
    // Saving writes the pending change to disk, and the file itself is parsed rather than the
    // in-memory properties.
    appProperties->saveIfNeeded();
    auto stored = juce::parseXML (AppSettings::getSettingsFile());
    ASSERT_NE (stored, nullptr);
    juce::KnownPluginList reread;
    for (auto* value : stored->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "pluginList" && value->getFirstChildElement() != nullptr)
            reread.recreateFromXml (*value->getFirstChildElement());
    EXPECT_EQ (reread.getNumTypes(), numAll - 2);
    for (auto& type : reread.getTypes())
        EXPECT_FALSE (type.isDuplicateOf (first) || type.isDuplicateOf (third));
}

TEST_F (PluginListBrowserTest, ADoubleClickLoadsIntoSlotOneThenSlotTwoAndCurvesAppear)
{
    // Slot 1 is loaded first, then slot 2. Each round reopens the browser, since loading closes
    // it.
    for (int slot : { 1, 2 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        click (*main().tabs.pluginList, { 14, 14 });
        ASSERT_TRUE (pollUntilPumping ([&] { return browser().isShowing(); }, 5000));

        // A reference plug-in: its row in the shown list.
        int row = -1;
        auto types = browser().getShownList().getTypes();
        for (int i = 0; i < types.size() && row < 0; ++i)
            if (juce::File (types[i].fileOrIdentifier).exists() && types[i].pluginFormatName == "VST3" == (slot == 1))
                row = i;
        ASSERT_GE (row, 0);
        const auto chosen = types[row];
        // Scrolls until the row is on screen, so the double click lands on it.
        table().scrollToEnsureRowIsOnscreen (row);
        pumpMessages (50);

        clickRow (row, 2);
        // A reference to the member, so the poll sees the pointer once loading sets it.
        auto& plugin = slot == 1 ? main().plugin1 : main().plugin2;
        ASSERT_TRUE (pollUntilPumping ([&] { return plugin != nullptr; }, 20000));
        EXPECT_TRUE ((slot == 1 ? main().description1 : main().description2).isDuplicateOf (chosen));
        EXPECT_FALSE (browser().isShowing()) << "loading takes the browser away";
        EXPECT_TRUE (main().getCurrentView()->openGLGraph->isVisible());

        auto thread = slot == 1 ? main().thread1 : main().thread2;
        ASSERT_NE (thread, nullptr);
        EXPECT_TRUE (pollUntilPumping ([&]
        {
            int numCurves = 0;
            // The curves are computed under curveComputationLock; a type counts as loaded once at
            // least one curve results.
            const juce::ScopedLock sl (curveComputationLock);
            main().getCurrentView()->calculateCurves (numCurves, thread.get());
            return numCurves >= 1;
        }, 20000)) << "the linear view draws the plug-in's curves";

        // The plug-ins' own windows are hidden so they cannot cover the main window where the next
        // round clicks.
        for (auto* w : { main().pluginWindow1.get(), main().pluginWindow2.get() })
            if (w != nullptr)
                w->setVisible (false);
    }
}

TEST_F (PluginListBrowserTest, LoadPluginWithoutASelectionSaysSo)
{
    main().showPluginBrowser();
    // With no row selected, Load must raise exactly one alert and leave slot 1 empty. TearDown
    // closes that alert.
    table().deselectAllRows();
    click (browser(), browser().loadButton.getBounds().getCentre());
    EXPECT_TRUE (pollUntilPumping ([] { return findAlerts ("No plugin chosen").size() == 1; }, 5000));
    EXPECT_EQ (main().plugin1, nullptr);
}
