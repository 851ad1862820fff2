#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;
class SpecSheetExport;

/**
    The main window's menu bar: "File" (load and unload plug-ins, the plug-in browser, the
    data sheet export, quit) and "Rendering". A model of its own, so that the window and the
    tests attach the same menus.
*/
class MainMenu : public juce::MenuBarModel
{
public:
    explicit MainMenu (MainContentComponent& content);
    ~MainMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String&) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The item ids of the File menu. */
    enum FileItem { loadPlugin = 1, showBrowser = 2, quit = 3, unloadFirst = 4, unloadSecond = 5, exportSpecSheet = 6 };

    /** The export of the loaded slots' data sheet, while one runs or its result shows. */
    SpecSheetExport* getSpecSheetExport() const noexcept        { return specSheetExport.get(); }

private:
    MainContentComponent& content;
    std::unique_ptr<SpecSheetExport> specSheetExport;

    JUCE_DECLARE_NON_COPYABLE (MainMenu)
};
