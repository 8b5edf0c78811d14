// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuBox.h"
#include "PresetLibrary.h"

namespace hoa::gui
{
// Fills a combo box with presets and applies the one picked through presetManager. The menu and
// the presets array are built together, so an item's ID is its array index plus one, and the
// lookups here rely on that. Picks, steps and the load, save and delete completions lead to a
// selection in the box, whose callback selectionChanged() applies the entry and stores its name.
// lastSelectedId tells a new pick from a repeated one, so code that selects without notification
// sets it too. followRestoredState() goes the other way, from parameter values to the name shown,
// and applies nothing.
MenuBox::MenuBox (PluginProcessor& p)
    : audioProcessor (p),
      presetManager (p.treeState, p.variableTree, Globals::productName)
{
    menuLAF.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff121212));
    menuLAF.setColour (juce::PopupMenu::textColourId, juce::Colours::whitesmoke);
    menuLAF.setColour (juce::PopupMenu::headerTextColourId, juce::Colours::whitesmoke.withAlpha (0.6f));
    menuLAF.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha (0.14f));
    menuLAF.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    const auto defaultFolder = presets::defaultFolder();
    // Read before the variable is overwritten below, or a folder restored with the state would be
    // lost.
    const auto stored = audioProcessor.getVariable (TreeItems::presetFolder).toString();
    presetFolderPath = stored.isNotEmpty() ? stored : defaultFolder.getFullPathName();

    if (! defaultFolder.isDirectory())
        defaultFolder.createDirectory();

    // A folder restored from a saved state is used while this window is open; the tree
    // itself always names this machine's folder.
    audioProcessor.setVariable (TreeItems::presetFolder, defaultFolder.getFullPathName());

    const auto defaultPreset = defaultFolder.getChildFile ("Default.xml");
    // Written only when missing, so an existing Default.xml is kept. This comes before
    // refreshMenu() so that the scan can find the new file when the default folder is the one in
    // use.
    if (! defaultPreset.existsAsFile())
        presetManager.savePreset (defaultPreset);

    chooserFolderPath = presetFolderPath;
    refreshMenu();

    presetBox.setJustificationType (juce::Justification::centred);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId,
                     juce::ComboBox::arrowColourId, juce::ComboBox::focusedOutlineColourId })
        presetBox.setColour (id, juce::Colours::transparentBlack);
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colours::whitesmoke);
    presetBox.setLookAndFeel (&menuLAF);
    presetBox.onChange = [this] { selectionChanged(); };
    addAndMakeVisible (presetBox);

    for (auto* button : { &previousButton, &nextButton })
    {
        // ButtonLAF leaves out the background only; the base class still draws button text, hence
        // the transparent text colours.
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                         juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
            button->setColour (id, juce::Colours::transparentBlack);
        button->setLookAndFeel (&buttonLAF);
        addAndMakeVisible (*button);
    }
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };

    // The remembered preset is shown, not applied: the host has restored the parameters.
    const auto current = audioProcessor.getVariable (TreeItems::currentPreset).toString();
    if (current.isNotEmpty())
    {
        for (int i = 0; i < presets.size(); ++i)
        {
            if (presets.getReference (i).name == current)
            {
                // Selecting without notification bypasses selectionChanged(), so its record of the
                // last ID is set by hand. The loop stops at the first entry of that name, which
                // puts a factory preset before a user file called the same.
                lastSelectedId = i + 1;
                presetBox.setSelectedId (i + 1, juce::dontSendNotification);
                break;
            }
        }
    }

    // A state the host restored while no window was open is named as it would have been.
    followRestoredState();
}

MenuBox::~MenuBox()
{
    // Members are destroyed in reverse order of declaration, so menuLAF and buttonLAF go before
    // the controls that use them. The controls have to let go of them first.
    presetBox.setLookAndFeel (nullptr);
    previousButton.setLookAndFeel (nullptr);
    nextButton.setLookAndFeel (nullptr);
    fileChooser.reset();
}

void MenuBox::showText()
{
    if (isShowingText())
        return;
    // Called for its side effect: it fills the cached typeface name, after which drawLabel() no
    // longer holds the text back.
    MenuLAF::comboTypefaceName();
    presetBox.repaint();
}

// The order of adding fixes the IDs. With 3 factory presets and 2 files, INIT is 1, the factory
// entries are 2 to 4 and the files 5 and 6.
void MenuBox::refreshMenu()
{
    presets.clear();
    presetFiles.clear();
    // Clearing drops the selection and may queue a change callback; selectionChanged() ignores it
    // if the selected ID is still 0 by then.
    presetBox.clear();

    auto* root = presetBox.getRootMenu();

    PresetEntry init;
    init.isInit = true;
    init.name = "INIT";
    presets.add (init);
    root->addItem (1, "INIT");
    root->addSeparator();

    juce::PopupMenu factoryMenu, userMenu;

    for (const auto& factory : presets::factoryPresets())
    {
        PresetEntry entry;
        entry.isFactory = true;
        entry.name = factory.name;
        entry.data = factory.data;
        entry.dataSize = factory.size;
        presets.add (entry);
        // Taken after the add, the size equals the new entry's index plus one, which is its item
        // ID. IDs cannot start at 0, which JUCE uses for no selection.
        factoryMenu.addItem (presets.size(), entry.name);
    }

    // juce::File asserts on a path that is not absolute, and a folder saved on another system may
    // not be absolute here, such as a drive-letter path on Linux. The scan then gets an empty
    // File.
    presetFiles = presets::userPresets (juce::File::isAbsolutePath (presetFolderPath) ? juce::File (presetFolderPath) : juce::File());

    for (const auto& file : presetFiles)
    {
        PresetEntry entry;
        entry.name = file.getFileNameWithoutExtension();
        entry.path = file.getFullPathName();
        presets.add (entry);
        userMenu.addItem (presets.size(), entry.name);
    }

    // addSubMenu takes its menu by value, so both submenus must be filled by this point.
    if (factoryMenu.getNumItems() > 0)
        root->addSubMenu ("Factory", factoryMenu);
    root->addSubMenu ("User", userMenu);
}

void MenuBox::selectionChanged()
{
    const auto id = presetBox.getSelectedId();
    // ID 0 means nothing is selected, as after a refresh. A repeated ID is ignored so that a
    // preset already applied does not overwrite later edits of the parameters.
    if (id < 1 || id > presets.size() || id == lastSelectedId)
        return;

    lastSelectedId = id;
    const auto entry = presets[id - 1];

    if (entry.isInit)
        presetManager.applyDefaults();
    else if (entry.isFactory)
        presetManager.loadEmbeddedPreset (entry.data, entry.dataSize);
    else
        presetManager.loadPreset (entry.path);

    audioProcessor.setVariable (TreeItems::currentPreset, entry.name);
}

void MenuBox::followRestoredState()
{
    if (audioProcessor.wasStateRestoredSinceAsked())
    {
        // A further restore during the countdown starts it again from the full number of ticks.
        settlingTicks = ticksAfterARestore;
        // Kept aside because showPresetMatchingValues() overwrites the stored name, with a blank
        // if the first values match nothing. Later looks can still prefer the name that came with
        // the state.
        restoredName = audioProcessor.getVariable (TreeItems::currentPreset).toString();
        // Emptied so that the comparison below differs at least once after a restore, even if the
        // new values equal the ones last named.
        valuesNamed.clear();
    }
    if (settlingTicks <= 0)
        return;
    --settlingTicks;

    std::vector<float> values;
    for (auto* p : audioProcessor.getParameters())
        values.push_back (p->getValue());
    // Matching may read and parse every user preset file, so it runs only when a value has changed
    // since the last look.
    if (values != valuesNamed)
    {
        valuesNamed = std::move (values);
        showPresetMatchingValues (restoredName);
    }
}

bool MenuBox::holdsValuesOf (const PresetEntry& entry) const
{
    if (entry.isInit)
        return presetManager.holdsValuesOf (nullptr);
    const auto document = entry.isFactory ? presets::parseEmbedded (entry.data, entry.dataSize)
                                          : (juce::File::isAbsolutePath (entry.path) ? presets::readDocument (juce::File (entry.path)) : nullptr);
    // A document that could not be read must stop here: a null passed on would be compared as
    // INIT, which is what nullptr stands for above.
    return document != nullptr && presetManager.holdsValuesOf (document.get());
}

void MenuBox::showPresetMatchingValues (const juce::String& remembered)
{
    // Two passes: first entries with the remembered name, then any entry. If the presets at index
    // 1 and 4 hold the same values and the name is that of index 4, index 4 is shown. The name is
    // compared first, which spares reading the other files.
    int match = -1;
    for (int i = 0; i < presets.size() && match < 0; ++i)
        if (presets.getReference (i).name == remembered && holdsValuesOf (presets.getReference (i)))
            match = i;
    for (int i = 0; i < presets.size() && match < 0; ++i)
        if (holdsValuesOf (presets.getReference (i)))
            match = i;

    // With no match the bar is blank, and picking any preset, the last one too, applies it.
    lastSelectedId = match >= 0 ? match + 1 : -1000;
    // ID 0 blanks the box. Without notification nothing is applied, so the restored parameters
    // stay as they are.
    presetBox.setSelectedId (match >= 0 ? match + 1 : 0, juce::dontSendNotification);
    audioProcessor.setVariable (TreeItems::currentPreset, match >= 0 ? presets.getReference (match).name : juce::String());
}

void MenuBox::step (int direction)
{
    // Items inside the submenus are counted, separators and submenu titles are not, so stepping
    // runs through INIT, the factory presets and the user files as one list.
    const auto count = presetBox.getNumItems();
    if (count == 0)
    {
        presetBox.setSelectedId (0);
        return;
    }

    const auto index = presetBox.getSelectedItemIndex();
    // Wraps at both ends: with 10 items, 9 steps on to 0 and 0 steps back to 9. With nothing
    // selected the index is -1, which goes to 0 forwards and to 9 backwards.
    const auto next = direction > 0 ? (index < count - 1 ? index + 1 : 0)
                                    : (index > 0 ? index - 1 : count - 1);
    presetBox.setSelectedItemIndex (next, juce::sendNotificationAsync);
}

int MenuBox::getXMLByName (const juce::String& fileName) const
{
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& entry = presets.getReference (i);
        if (entry.isFactory)
            continue;

        // INIT has no path, so its name here is empty and does not match a real file name. The
        // comparison includes the extension.
        const auto name = juce::File::isAbsolutePath (entry.path) ? juce::File (entry.path).getFileName() : juce::String();
        if (name == fileName)
            return i + 1;
    }
    return -1;
}

void MenuBox::launchChooser (const juce::String& title, int chooserFlags, void (MenuBox::*completion) (const juce::File&))
{
    // The chooser is a member because it must outlive this call while the dialog is open;
    // assigning a new one destroys the one before. A cancelled dialog still reaches the
    // completion, with an empty File.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File (chooserFolderPath), "*.xml", true, false);
    fileChooser->launchAsync (chooserFlags, [safe = juce::Component::SafePointer<MenuBox> (this), completion] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr)
                                      (safe.getComponent()->*completion) (chooser.getResult());
                              });
}

void MenuBox::load()
{
    launchChooser ("Load preset...", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &MenuBox::loadChosenFile);
}

void MenuBox::loadChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.exists())
    {
        refreshMenu();
        return;
    }

    // Loaded by its path first, because the file may lie outside the listed folder and then has no
    // entry to select. If it is listed, the selection below gets its name stored.
    presetManager.loadPreset (chosen.getFullPathName());
    refreshMenu();

    const auto id = getXMLByName (chosen.getFileName());
    if (id != -1)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}

void MenuBox::save()
{
    // JUCE's own browser, used where no native dialog exists, needs canSelectFiles to save at all.
    launchChooser ("Save preset as...", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                   &MenuBox::saveChosenFile);
}

void MenuBox::saveChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        refreshMenu();
        return;
    }

    // withFileExtension replaces an extension that is already there: "Bass" and "Bass.txt" both
    // become "Bass.xml".
    const auto file = chosen.getFileName().endsWith (".xml") ? chosen : chosen.withFileExtension (".xml");
    presetManager.savePreset (file);
    // The list is rebuilt after the save, so that a new file has an ID to be looked up.
    refreshMenu();

    const auto id = getXMLByName (file.getFileName());
    if (id != -1)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}

void MenuBox::deletePreset()
{
    const auto id = presetBox.getSelectedId();
    if (id < 1 || id > presets.size() || presets.getReference (id - 1).isFactory)
        return;

    const auto& path = presets.getReference (id - 1).path;
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    // INIT stops here, since its empty path gives a File that does not exist. "Default" is refused
    // as well; the constructor would write it again anyway.
    if (! file.existsAsFile() || file.getFileNameWithoutExtension() == "Default")
        return;

    // The alert may outlive this window; it then deletes nothing.
    juce::AlertWindow::showAsync (deleteAlertOptions (file), [safe = juce::Component::SafePointer<MenuBox> (this), file] (int result)
                                  {
                                      if (safe != nullptr)
                                          safe->deleteConfirmed (result, file);
                                  });
}

juce::MessageBoxOptions MenuBox::deleteAlertOptions (const juce::File& file)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Delete Preset")
        .withMessage ("Delete \"" + file.getFileNameWithoutExtension() + "\"?")
        .withButton ("Delete")
        .withButton ("Cancel");
}

void MenuBox::deleteConfirmed (int result, const juce::File& file)
{
    // The alert reports its first button, "Delete", as 1; other results leave the file alone.
    if (result != 1)
        return;

    // Checked again because the file may have gone while the alert was open.
    if (file.existsAsFile())
        file.deleteFile();

    refreshMenu();
    // Matches no real ID, so the selection of INIT below is applied whatever was selected before.
    lastSelectedId = -1000;
    if (presetBox.getNumItems() > 0)
        presetBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void MenuBox::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The widths are rounded one by one, and each control starts at the edge of the one before, so
    // no gap opens between them. A width of 103 gives 14, 74 and 14, which leaves one pixel at the
    // right.
    const auto side = juce::roundToInt (0.14 * w);
    previousButton.setBounds (0, 0, side, h);
    presetBox.setBounds (previousButton.getRight(), 0, juce::roundToInt (0.72 * w), h);
    nextButton.setBounds (presetBox.getRight(), 0, side, h);
}
} // namespace hoa::gui
