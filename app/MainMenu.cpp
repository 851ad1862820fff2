/*
 * Builds the menu bar's two menus and sends the user's picks to the main content component.
 * getMenuForIndex builds each menu anew when it opens, so the export item's enabled state and the
 * rendering ticks follow the current slots and setting. menuItemSelected tells the File ids (from
 * FileItem) apart from the Rendering ids by the top-level index.
 */
#include "app/MainMenu.h"
#include "app/MainContentComponent.h"
#include "app/SpecSheetExport.h"

MainMenu::MainMenu (MainContentComponent& c) : content (c) {}
MainMenu::~MainMenu() = default;

juce::StringArray MainMenu::getMenuBarNames()
{
    return { "File", "Rendering" };
}

juce::PopupMenu MainMenu::getMenuForIndex (int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (menuIndex == 0)
    {
        const bool anyLoaded = content.plugin1 != nullptr || content.plugin2 != nullptr;
        const bool exporting = specSheetExport != nullptr && specSheetExport->isRunning();

        menu.addItem (loadPlugin, "Load plugin file...");
        menu.addItem (unloadFirst, "Unload plugin #1...");
        menu.addItem (unloadSecond, "Unload plugin #2...");
        menu.addItem (showBrowser, "Show plugin browser");
        // Enabled only while a slot holds a plug-in and no export runs.
        menu.addItem (exportSpecSheet, "Export spec sheet...", anyLoaded && ! exporting);
        menu.addItem (quit, "Quit application");
    }
    else if (menuIndex == 1)
    {
        // Rendering uses plain ids 1 and 2, which are also loadPlugin and showBrowser;
        // menuItemSelected checks topLevelMenuIndex first, so the two never mix.
        menu.addItem (1, "Use OpenGL", true, content.getUseOpenGL());
        menu.addItem (2, "Use native rendering", true, ! content.getUseOpenGL());
    }

    return menu;
}

void MainMenu::menuItemSelected (int menuItemID, int topLevelMenuIndex)
{
    if (topLevelMenuIndex == 0)
    {
        switch (menuItemID)
        {
            // Slot -1: slot 1 if it is empty, else slot 2; the null description opens a file
            // chooser.
            case loadPlugin:      content.loadPlugin (nullptr, -1, nullptr); break;
            case unloadFirst:     content.unloadPlugin (1); break;
            case unloadSecond:    content.unloadPlugin (2); break;
            case showBrowser:     content.showPluginBrowser(); break;
            case quit:            juce::JUCEApplication::getInstance()->systemRequestedQuit(); break;
            case exportSpecSheet:
                // Checked again here because the menu may have been built before an export
                // started; a running export is left alone.
                if (specSheetExport == nullptr || ! specSheetExport->isRunning())
                {
                    // Assigning to the unique_ptr destroys a previous, finished export.
                    specSheetExport = std::make_unique<SpecSheetExport> (content);
                    specSheetExport->chooseFolderAndStart();
                }
                break;
            default: break;
        }
    }
    else if (topLevelMenuIndex == 1)
    {
        if (menuItemID == 1)      content.setUseOpenGL (true);
        else if (menuItemID == 2) content.setUseOpenGL (false);
    }
}
