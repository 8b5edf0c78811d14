// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "PresetManager.h"
#include "TestSupport.h"
#include "gui/MenuBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using torka::test::deliverPendingMessages;
using torka::test::pumpUntil;
using torka::test::ScopedTemporaryHome;

namespace
{
// Each test has its own HOME, so its own documents folder and preset folder.
class PresetBar : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse. The temporary home has to exist
    // before the processor is constructed and before folder is read from it, and it has to outlive
    // both.
    ScopedTemporaryHome home;
    PluginProcessor processor;
    juce::File folder = home.presetFolder();

    // Every bar made in a test shares the one processor, so a later bar sees the parameters and
    // remembered name an earlier one left. Tests write their files and set the tree before calling
    // this, because the menu is checked straight afterwards.
    std::unique_ptr<hoa::gui::MenuBox> makeBar()
    {
        auto bar = std::make_unique<hoa::gui::MenuBox> (processor);
        bar->setBounds (0, 0, 235, 32);
        return bar;
    }

    float real (const char* id) { return torka::test::realValue (processor.treeState, id); }
    void setReal (const char* id, float value) { torka::test::setRealValue (processor.treeState, id, value); }

    // Creates the folder first, since a fresh home has none. The name must include its extension,
    // and the body goes in without escaping, so it has to be valid XML. Passing another root gives
    // a file that parses but is not a preset.
    juce::File writeUserPreset (const juce::String& name, const juce::String& body, const juce::String& root = "TORKA")
    {
        folder.createDirectory();
        auto f = folder.getChildFile (name);
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">\n");
        return f;
    }

    // A property that was never set reads as an empty string, so a missing name and an empty one
    // look the same here.
    juce::String current() const { return processor.variableTree[hoa::TreeItems::currentPreset].toString(); }

    // Picks an item the way the pop-up does, then lets the change callback run.
    static void pick (hoa::gui::MenuBox& bar, int id)
    {
        // ComboBox sends no change when the id and text are already the selected ones, so picking
        // the visible item again would not reach the bar at all.
        bar.getPresetBox().setSelectedId (id, juce::sendNotificationAsync);
        // A failed ASSERT returns from this helper alone. The calling test carries on, and its own
        // checks then fail as well.
        ASSERT_TRUE (deliverPendingMessages());
    }

    // Menu ids are the list index plus one, because ComboBox keeps 0 for "nothing selected". CLEAN
    // BOOST sits at index 2 and so has id 3. The factory flag separates two entries of the same
    // name, and -1 means not listed.
    static int idOf (hoa::gui::MenuBox& bar, const juce::String& name, bool factory)
    {
        const auto& presets = bar.getPresets();
        for (int i = 0; i < presets.size(); ++i)
            if (presets[i].name == name && presets[i].isFactory == factory)
                return i + 1;
        return -1;
    }

    // The menu as shown: top-level items, separators and sub-menus with their items.
    static juce::StringArray menuOutline (juce::ComboBox& box)
    {
        juce::StringArray lines;
        // The iterator does not descend into sub-menus by default, so these are read by a second
        // iterator below and joined into one line, such as "User: Default=12".
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add ("---");
            else if (item.subMenu != nullptr)
            {
                juce::StringArray children;
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                    children.add (sub.getItem().text + "=" + juce::String (sub.getItem().itemID));
                lines.add (item.text + ": " + children.joinIntoString (", "));
            }
            else
                lines.add (item.text + "=" + juce::String (item.itemID));
        }
        return lines;
    }
};

// The order matters: factoryLine() derives the menu ids from it, and it has to match the order in
// which the bar lists the factory presets.
const char* const factoryNames[] = { "BOOST DETAILS", "CLEAN BOOST", "HOT AIR", "HOT TAPE", "MAGIC TOUCH",
                                     "MIX FINISHER", "PUNCHY DRUMS", "PUNCHY SNARE", "TAPE SMILE", "WARM MASTER" };

juce::String factoryLine()
{
    juce::StringArray items;
    // INIT takes id 1, so the factory presets run from BOOST DETAILS=2 to WARM MASTER=11, and user
    // presets start at 12.
    for (int i = 0; i < 10; ++i)
        items.add (juce::String (factoryNames[i]) + "=" + juce::String (i + 2));
    return "Factory: " + items.joinIntoString (", ");
}
} // namespace

TEST_F (PresetBar, AFreshFolderGetsDefaultAndTheFullMenu)
{
    // Set before the bar exists. Finding 21.0 in Default.xml then shows that the file was written
    // from the live parameter values.
    setReal ("bodyID", 21.0f);
    // Guards the premise: if the folder were already there, the test could not show that opening a
    // bar creates it.
    ASSERT_FALSE (folder.exists());
    auto bar = makeBar();

    ASSERT_TRUE (folder.getChildFile ("Default.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Default.xml").loadFileAsString().contains ("bodyID=\"21.0\""));
    EXPECT_EQ (processor.variableTree[hoa::TreeItems::presetFolder].toString(), folder.getFullPathName());

    const juce::StringArray expected { juce::String ("INIT=1"), juce::String ("---"), factoryLine(), juce::String ("User: Default=12") };
    EXPECT_EQ (menuOutline (bar->getPresetBox()), expected);
    // The separator and the two sub-menu headings are not counted: INIT, ten factory presets and
    // Default make 12.
    EXPECT_EQ (bar->getPresetBox().getNumItems(), 12);
    EXPECT_EQ (bar->getPresetBox().getSelectedId(), 0) << "nothing is remembered yet";
}

TEST_F (PresetBar, ListsUserPresetsByPathIgnoringCaseAndLeavesJunkOut)
{
    // The mixed case is deliberate. A case-sensitive sort would give C, Default, Warm, b, while
    // the expected order is b, C, Default, Warm.
    writeUserPreset ("Warm.xml", "<Parameter bodyID=\"1\"/>");
    writeUserPreset ("C.xml", "<Parameter bodyID=\"2\"/>");
    writeUserPreset ("b.xml", "<Parameter bodyID=\"3\"/>");
    // Differs from a good preset in the case of its root element alone, and the expected menu
    // leaves it out, so the root name is matched exactly.
    writeUserPreset ("lower.xml", "<Parameter bodyID=\"4\"/>", "torka");
    writeUserPreset ("other.xml", "<Parameter bodyID=\"5\"/>", "OTHER");
    folder.getChildFile ("broken.xml").replaceWithText ("<TORKA><Parameter");
    // The length is passed explicitly because the data starts with a zero byte, which would end it
    // at once if it were treated as a string.
    folder.getChildFile ("binary.xml").replaceWithData ("\0\1\2\3\xff\xfe", 6);
    folder.getChildFile ("notes.txt").replaceWithText ("<TORKA/>");
    {
        // A real preset, padded past the largest size a preset may have.
        juce::FileOutputStream huge (folder.getChildFile ("huge.xml"));
        // Well-formed and with the right root, so size is the one reason to reject it. The padding
        // is 24 bytes written 50000 times, about 1.2 MB. The enclosing block closes the stream, so
        // the whole file is on disk before the bar scans.
        huge << "<TORKA><Parameter bodyID=\"3\"/>";
        for (int i = 0; i < 50000; ++i)
            huge << "<!-- padding padding -->";
        huge << "</TORKA>";
    }
    const auto unreadable = writeUserPreset ("unreadable.xml", "<Parameter bodyID=\"6\"/>");
    unreadable.setReadOnly (true);
    // Removes all permission bits, so opening the file fails for an ordinary user even though its
    // content is a valid preset.
    chmod (unreadable.getFullPathName().toRawUTF8(), 0);
    auto bar = makeBar();

    // Entry 3 is the User sub-menu, after INIT, the separator and Factory. Rejected files use up
    // no id, so the numbers stay consecutive, and Default appears because makeBar() adds it.
    const auto outline = menuOutline (bar->getPresetBox());
    if (geteuid() == 0) // root reads the file whatever its permissions
        EXPECT_EQ (outline[3], "User: b=12, C=13, Default=14, unreadable=15, Warm=16");
    else
        EXPECT_EQ (outline[3], "User: b=12, C=13, Default=14, Warm=15");
}

TEST_F (PresetBar, PickingAppliesThePresetAndRemembersIt)
{
    writeUserPreset ("Warm.xml", "<Parameter bodyID=\"33\"/><Parameter clipDrive1ID=\"4\"/>");
    auto bar = makeBar();

    // Both values are moved off their defaults first; otherwise the reset by INIT could not be
    // seen.
    setReal ("bodyID", 50.0f);
    setReal ("outputID", -6.0f);
    pick (*bar, 1);
    EXPECT_EQ (real ("bodyID"), 0.0f) << "INIT resets every parameter";
    EXPECT_EQ (real ("outputID"), 0.0f);
    EXPECT_EQ (current(), "INIT");

    pick (*bar, idOf (*bar, "CLEAN BOOST", true));
    EXPECT_EQ (real ("mainID"), 60.53f);
    EXPECT_EQ (current(), "CLEAN BOOST");

    setReal ("outputID", 3.0f);
    // Warm names bodyID and clipDrive1ID. The mainID checked below therefore has to be the value
    // left by CLEAN BOOST.
    pick (*bar, idOf (*bar, "Warm", false));
    EXPECT_EQ (real ("bodyID"), 33.0f);
    EXPECT_EQ (real ("clipDrive1ID"), 4.0f);
    EXPECT_EQ (real ("mainID"), 60.53f) << "a user preset changes only what it names";
    EXPECT_EQ (current(), "Warm");

    // Goes through the saved state as a host would, to show that the name is stored with the
    // session and not just held in the live tree.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto state = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_EQ (state.getChildWithName ("Variables")[hoa::TreeItems::currentPreset].toString(), "Warm");
}

TEST_F (PresetBar, RepickingTheCurrentItemDoesNothing)
{
    auto bar = makeBar();
    const auto id = idOf (*bar, "HOT AIR", true);
    pick (*bar, id);
    ASSERT_EQ (real ("air1ID"), 8.58f);

    // Moves the value away from the preset's 8.58, so that applying the preset again would show.
    setReal ("air1ID", 1.0f);
    // Clearing is also what makes the next pick count. With the item still selected, ComboBox
    // would send no change, and the bar's own check would not be exercised.
    bar->refreshMenu(); // clears the selection; the item applied last is remembered
    pick (*bar, id);
    EXPECT_EQ (real ("air1ID"), 1.0f);
    EXPECT_EQ (bar->getPresetBox().getSelectedId(), id);
}

// Steps once round the whole menu and then back over the end, using real button clicks.
// triggerClick() is asynchronous, so messages are delivered after each click before anything is
// read.
TEST_F (PresetBar, StepButtonsWrapBothWays)
{
    writeUserPreset ("Warm.xml", "<Parameter bodyID=\"33\"/>");
    auto bar = makeBar();
    auto& box = bar->getPresetBox();
    const auto count = box.getNumItems();
    // INIT, ten factory presets, Default and Warm. The fixed indexes into visited below rely on
    // this total.
    ASSERT_EQ (count, 13);

    bar->getNextButton().triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (box.getSelectedId(), 1) << "from nothing, next goes to INIT";

    juce::StringArray visited;
    // Starts from INIT, so visited[0] is id 2, visited[11] is id 13, and the thirteenth step comes
    // back to id 1.
    for (int i = 0; i < count; ++i)
    {
        bar->getNextButton().triggerClick();
        ASSERT_TRUE (deliverPendingMessages());
        visited.add (box.getText());
    }
    EXPECT_EQ (visited[0], "BOOST DETAILS");
    EXPECT_EQ (visited[9], "WARM MASTER");
    EXPECT_EQ (visited[10], "Default");
    EXPECT_EQ (visited[11], "Warm");
    EXPECT_EQ (visited[12], "INIT") << "the last item wraps to INIT";

    bar->getPreviousButton().triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (box.getText(), "Warm") << "back from INIT goes to the last user preset";
    EXPECT_EQ (real ("bodyID"), 33.0f) << "stepping applies";
    EXPECT_EQ (current(), "Warm");

    auto fresh = makeBar();
    // The new bar opens on the remembered Warm, so the selection has to be cleared to test
    // stepping from nothing. No notification is sent, which keeps the change callback out of it.
    fresh->getPresetBox().setSelectedId (0, juce::dontSendNotification);
    fresh->getPreviousButton().triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (fresh->getPresetBox().getText(), "Warm") << "from nothing, previous goes to the last item";
}

TEST_F (PresetBar, DeleteIsRefusedForFactoryInitAndDefault)
{
    auto bar = makeBar();
    // Covers the three kinds of entry that cannot be deleted. Ids are looked up by name where they
    // depend on the list; INIT is id 1.
    for (const auto id : { 1, idOf (*bar, "TAPE SMILE", true), idOf (*bar, "Default", false) })
    {
        pick (*bar, id);
        bar->deletePreset();
        // Messages are delivered before looking for a modal component, so an alert opened
        // asynchronously would be noticed.
        ASSERT_TRUE (deliverPendingMessages());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert for " << bar->getPresetBox().getText();
    }
    EXPECT_TRUE (folder.getChildFile ("Default.xml").existsAsFile());
}

namespace
{
// Pumps messages until an alert is modal. The result of the wait is not checked here: on a timeout
// the second cast gives null, which callers must test for. The pointer is not to be used once the
// alert has been dismissed.
juce::AlertWindow* openAlert()
{
    pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; });
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Looks through the direct children for an exact match of the button text and returns null if
// there is none.
juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (int i = 0; i < alert.getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<juce::Button*> (alert.getChildComponent (i)); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}
} // namespace

TEST_F (PresetBar, DeletingAsksFirstThenRemovesTheFileAndAppliesInit)
{
    const auto warm = writeUserPreset ("Warm.xml", "<Parameter bodyID=\"33\"/>");
    auto bar = makeBar();
    pick (*bar, idOf (*bar, "Warm", false));
    ASSERT_EQ (real ("bodyID"), 33.0f);

    bar->deletePreset();
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete Preset");
    // Icon, message and button count are read from the options built for the file, as the open
    // window is used just for its title and buttons. The message shows the name without its
    // extension.
    const auto options = hoa::gui::MenuBox::deleteAlertOptions (warm);
    EXPECT_EQ (options.getMessage(), "Delete \"Warm\"?");
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (options.getNumButtons(), 2);
    ASSERT_NE (buttonOf (*alert, "Cancel"), nullptr);
    buttonOf (*alert, "Cancel")->triggerClick();
    // The first alert must be gone before deletePreset() is called again, or openAlert() could
    // return the window that is closing.
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (warm.existsAsFile()) << "cancel deletes nothing";

    bar->deletePreset();
    // Fetched again because the earlier pointer belongs to the dismissed alert.
    alert = openAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_NE (buttonOf (*alert, "Delete"), nullptr);
    buttonOf (*alert, "Delete")->triggerClick();
    // The deletion runs from the alert's callback, after the click returns. The remembered name
    // turning to INIT is the sign that it has run.
    ASSERT_TRUE (pumpUntil ([this] { return current() == "INIT"; }));

    EXPECT_FALSE (warm.exists());
    EXPECT_EQ (idOf (*bar, "Warm", false), -1);
    EXPECT_EQ (bar->getPresetBox().getSelectedId(), 1);
    EXPECT_EQ (real ("bodyID"), 0.0f) << "INIT is applied";
}

TEST_F (PresetBar, SavingIntoTheFolderListsAndSelectsThePreset)
{
    auto bar = makeBar();
    setReal ("bodyID", 12.0f);
    // Given without an extension; the file is expected with .xml added. The folder exists already
    // because makeBar() created it.
    bar->saveChosenFile (folder.getChildFile ("Warm"));
    ASSERT_TRUE (deliverPendingMessages());

    EXPECT_TRUE (folder.getChildFile ("Warm.xml").existsAsFile());
    EXPECT_EQ (bar->getPresetBox().getText(), "Warm");
    EXPECT_EQ (current(), "Warm");

    // Saving over the selected preset replaces the file and keeps the selection, without applying it again.
    setReal ("bodyID", 60.0f);
    bar->saveChosenFile (folder.getChildFile ("Warm.xml"));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_TRUE (folder.getChildFile ("Warm.xml").loadFileAsString().contains ("bodyID=\"60.0\""));
    EXPECT_EQ (bar->getPresetBox().getText(), "Warm");
    EXPECT_EQ (real ("bodyID"), 60.0f);

    // A file saved elsewhere is written but not listed.
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // Here the extension is replaced, not appended: Mine.txt becomes Mine.xml.
    bar->saveChosenFile (elsewhere.getChildFile ("Mine.txt"));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_TRUE (elsewhere.getChildFile ("Mine.xml").existsAsFile());
    EXPECT_EQ (idOf (*bar, "Mine", false), -1);
    // The saved file has no entry in the menu, so the bar drops its earlier selection of Warm
    // instead of showing a name that does not fit.
    EXPECT_EQ (bar->getPresetBox().getSelectedId(), 0);

    // An empty File is what a cancelled file chooser returns.
    bar->saveChosenFile ({});
    ASSERT_TRUE (deliverPendingMessages());
    // INIT, ten factory presets, Default and Warm: neither the save elsewhere nor the empty file
    // added an entry.
    EXPECT_EQ (bar->getPresetBox().getNumItems(), 13);
}

TEST_F (PresetBar, LoadingAFileAppliesItAndSelectsAListedNamesake)
{
    writeUserPreset ("Warm.xml", "<Parameter bodyID=\"33\"/>");
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto other = elsewhere.getChildFile ("Other.xml");
    other.replaceWithText ("<TORKA><Parameter clipDrive1ID=\"7\"/></TORKA>");
    const auto namesake = elsewhere.getChildFile ("Warm.xml");
    // Sets bodyID, which the listed Warm also sets, and punchID, which it does not. The pair shows
    // both steps: punchID stays at 0.5 from this file, while bodyID goes to 44 and then to 33.
    namesake.replaceWithText ("<TORKA><Parameter bodyID=\"44\"/><Parameter punchID=\"0.5\"/></TORKA>");
    auto bar = makeBar();

    bar->loadChosenFile (other);
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (real ("clipDrive1ID"), 7.0f);
    EXPECT_EQ (bar->getPresetBox().getSelectedId(), 0) << "a file from another folder leaves the bar empty";

    bar->loadChosenFile (namesake);
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (bar->getPresetBox().getText(), "Warm");
    EXPECT_EQ (real ("punchID"), 0.5f) << "the chosen file was applied";
    EXPECT_EQ (real ("bodyID"), 33.0f) << "then the listed preset of that name, over it";
    EXPECT_EQ (current(), "Warm");

    // A value that none of the files contains, so any preset applied by the next two calls would
    // change it.
    setReal ("bodyID", 1.0f);
    bar->loadChosenFile (elsewhere.getChildFile ("missing.xml"));
    bar->loadChosenFile ({});
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (real ("bodyID"), 1.0f);
}

TEST_F (PresetBar, ANewBarShowsTheRememberedPresetWithoutApplyingIt)
{
    processor.variableTree.setProperty (hoa::TreeItems::currentPreset, "HOT AIR", nullptr);
    // Differs from the 8.58 that HOT AIR sets, so the check below would catch the bar applying the
    // preset on opening.
    setReal ("air1ID", 2.0f);
    auto bar = makeBar();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (bar->getPresetBox().getText(), "HOT AIR");
    EXPECT_EQ (real ("air1ID"), 2.0f);

    processor.variableTree.setProperty (hoa::TreeItems::currentPreset, "Gone", nullptr);
    auto other = makeBar();
    // A remembered name with no entry in the menu leaves the bar empty.
    EXPECT_EQ (other->getPresetBox().getSelectedId(), 0);

    // A user file named like a factory preset is listed twice; the factory one comes first.
    writeUserPreset ("HOT AIR.xml", "<Parameter air1ID=\"1\"/>");
    // Set again because the name was changed to "Gone" above.
    processor.variableTree.setProperty (hoa::TreeItems::currentPreset, "HOT AIR", nullptr);
    auto twice = makeBar();
    EXPECT_NE (idOf (*twice, "HOT AIR", false), -1);
    EXPECT_EQ (twice->getPresetBox().getSelectedId(), idOf (*twice, "HOT AIR", true));
}

// A host restoring a state (a session, a host's preset) while the bar is open: the bar
// names the preset the restored values match, the remembered name first, or none.
TEST_F (PresetBar, AfterAHostRestoreTheBarNamesThePresetTheValuesCameFrom)
{
    writeUserPreset ("Mine.xml", "<Parameter bodyID=\"12.5\"/><Parameter mainID=\"40\"/>");
    // The same values as a factory preset, under another name.
    writeUserPreset ("My Drums.xml", juce::String (hoa::presets::factoryPresets()[6].data, (size_t) hoa::presets::factoryPresets()[6].size)
                                         .fromFirstOccurrenceOf ("<TORKA>", false, false).upToLastOccurrenceOf ("</TORKA>", false, false));

    // One restore to try: a preset is applied to a separate processor, then changed, then saved
    // under a remembered name that may disagree with the values.
    struct Case
    {
        const char* what;
        const char* applied; // a factory preset's name, a user file's, or "" for INIT
        // Runs after the preset is applied, so it can move the values away from it.
        std::function<void (PluginProcessor&)> change;
        const char* remembered;
        // Expected both as the text of the box and as the name kept in the tree; "" means that no
        // preset matches.
        const char* shown;
    };
    const auto nothing = [] (PluginProcessor&) {};
    const Case cases[] = {
        { "a host preset, the state naming another", "PUNCHY DRUMS", nothing, "HOT AIR", "PUNCHY DRUMS" },
        { "a factory preset's values, no name", "HOT TAPE", nothing, "", "HOT TAPE" },
        { "every default", "", nothing, "", "INIT" },
        { "a user preset", "Mine.xml", nothing, "Mine", "Mine" },
        { "two presets match: the remembered one", "PUNCHY DRUMS", nothing, "My Drums", "My Drums" },
        { "two presets match, no name: the first listed", "PUNCHY DRUMS", nothing, "", "PUNCHY DRUMS" },
        { "bypassed, which names no sound", "HOT TAPE", [] (PluginProcessor& p) { torka::test::setRealValue (p.treeState, "bypassID", 1.0f); }, "HOT TAPE", "HOT TAPE" },
        { "a preset then a knob turned", "PUNCHY DRUMS", [] (PluginProcessor& p) { torka::test::setRealValue (p.treeState, "air1ID", 9.0f); }, "PUNCHY DRUMS", "" },
    };

    // One bar serves all the cases, so each restore also has to work after the earlier ones have
    // been followed to their end.
    auto bar = makeBar();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The state as another instance of TORKA saved it.
        PluginProcessor source;
        // Bound to the source's own trees, so preparing the state leaves the processor under the
        // bar untouched.
        hoa::PresetManager manager (source.treeState, source.variableTree, "TORKA");
        const juce::String applied (c.applied);
        if (applied.isEmpty())
            manager.applyDefaults();
        else if (applied.endsWith (".xml"))
            manager.loadPreset (folder.getChildFile (applied).getFullPathName());
        else
            for (const auto& f : hoa::presets::factoryPresets())
                if (f.name == applied)
                    manager.loadEmbeddedPreset (f.data, f.size);
        c.change (source);
        // Set after the preset is applied, so the saved name is the one the case asks for.
        source.setVariable (hoa::TreeItems::currentPreset, c.remembered);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        // The bar shows an earlier pick when the host restores.
        pick (*bar, idOf (*bar, "HOT AIR", true));
        // None of the cases expects HOT AIR, so a bar that ignored the restore would fail the
        // check below.
        ASSERT_EQ (bar->getPresetBox().getText(), "HOT AIR");
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // Called directly, one call standing for one tick, so the test does not have to wait for
        // real time to pass.
        bar->followRestoredState();
        EXPECT_EQ (bar->getPresetBox().getText(), c.shown);
        EXPECT_EQ (current(), c.shown) << "the name the state now keeps";

        // Once the host has had its second, nothing more happens until the next restore.
        for (int tick = 0; tick < hoa::gui::MenuBox::ticksAfterARestore; ++tick)
            bar->followRestoredState();
        // A bodyID of 77 no longer fits a preset that sets another value. Had the bar still been
        // following, the name could change here.
        setReal ("bodyID", 77.0f);
        bar->followRestoredState();
        EXPECT_EQ (bar->getPresetBox().getText(), c.shown);
    }

    // Blank, the bar applies a pick of the preset it last showed.
    ASSERT_EQ (bar->getPresetBox().getText(), "");
    // The last restore left air1ID at 9, so reading 2.53 afterwards shows that the pick was really
    // applied.
    pick (*bar, idOf (*bar, "PUNCHY DRUMS", true));
    EXPECT_NEAR (real ("air1ID"), 2.53f, 1.0e-4f) << "PUNCHY DRUMS applied again";
    bar.reset();

    // A host that sets the values in two goes: the bar names what they settle on, and
    // the name the state remembered still comes first.
    {
        auto settling = makeBar();
        // Uses up the ticks a newly opened bar may still be following, so what comes next is
        // caused by the restore alone.
        for (int tick = 0; tick < hoa::gui::MenuBox::ticksAfterARestore; ++tick)
            settling->followRestoredState();
        PluginProcessor source;
        hoa::PresetManager (source.treeState, source.variableTree, "TORKA").loadEmbeddedPreset (hoa::presets::factoryPresets()[6].data, hoa::presets::factoryPresets()[6].size);
        source.setVariable (hoa::TreeItems::currentPreset, "My Drums");
        juce::MemoryBlock state;
        source.getStateInformation (state);
        // The plug-in's state first, then the host's own values for a moment (Mine's).
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // These two values are all that Mine names. It matches although the other parameters still
        // hold those of PUNCHY DRUMS, so a preset is compared on what it names.
        setReal ("bodyID", 12.5f);
        setReal ("mainID", 40.0f);
        settling->followRestoredState();
        EXPECT_EQ (settling->getPresetBox().getText(), "Mine");
        // Then the restored values again.
        hoa::PresetManager (processor.treeState, processor.variableTree, "TORKA").loadEmbeddedPreset (hoa::presets::factoryPresets()[6].data, hoa::presets::factoryPresets()[6].size);
        settling->followRestoredState();
        // PUNCHY DRUMS matches too and is listed first. The name from the state still wins, even
        // though the bar showed Mine in between.
        EXPECT_EQ (settling->getPresetBox().getText(), "My Drums");
        EXPECT_EQ (current(), "My Drums");
    }

    // A restore while no bar is open is named by the next one to open.
    PluginProcessor source;
    hoa::PresetManager (source.treeState, source.variableTree, "TORKA").loadEmbeddedPreset (hoa::presets::factoryPresets()[3].data, hoa::presets::factoryPresets()[3].size);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // No bar was open during the restore, and followRestoredState() is not called here: opening
    // the bar is enough to find the match.
    EXPECT_EQ (makeBar()->getPresetBox().getText(), hoa::presets::factoryPresets()[3].name);
}

TEST_F (PresetBar, ARestoredFolderIsScannedWhileTheTreeNamesThisMachinesFolder)
{
    const auto restored = home.get().getChildFile ("from-another-machine");
    restored.createDirectory();
    restored.getChildFile ("Old.xml").replaceWithText ("<TORKA><Parameter bodyID=\"9\"/></TORKA>");
    // Stands for a session saved on another machine, whose tree carries that machine's folder
    // path.
    processor.variableTree.setProperty (hoa::TreeItems::presetFolder, restored.getFullPathName(), nullptr);

    auto bar = makeBar();
    EXPECT_NE (idOf (*bar, "Old", false), -1);
    // Default.xml is written to this machine's folder, not to the one scanned, so it is missing
    // from this menu.
    EXPECT_EQ (idOf (*bar, "Default", false), -1);
    EXPECT_EQ (processor.variableTree[hoa::TreeItems::presetFolder].toString(), folder.getFullPathName());
    EXPECT_TRUE (folder.getChildFile ("Default.xml").existsAsFile());
}

TEST_F (PresetBar, WorksWhenThePresetFolderCannotBeMade)
{
    // Something that is not a folder sits where the preset folder belongs.
    folder.getParentDirectory().createDirectory();
    // The parent has to exist for this write to succeed. With a file at that path, the folder
    // cannot be created.
    folder.replaceWithText ("not a folder");

    auto bar = makeBar();
    // One less than in a fresh folder, because Default.xml could not be written.
    EXPECT_EQ (bar->getPresetBox().getNumItems(), 11) << "INIT and the factory presets";
    // Factory presets are embedded in the program, so they can be applied without a preset folder.
    pick (*bar, idOf (*bar, "HOT TAPE", true));
    EXPECT_EQ (real ("bodyID"), 49.45f);

    bar->saveChosenFile (folder.getChildFile ("Mine"));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_TRUE (folder.existsAsFile()) << "nothing replaced it";
}

TEST_F (PresetBar, LaysOutTheStepButtonsAroundTheBox)
{
    auto bar = makeBar();
    // The buttons take 33 of the 235 pixels at each end, which leaves 169 for the box. The next
    // button starts at 33 + 169 = 202, so the three meet without gaps.
    EXPECT_EQ (bar->getPreviousButton().getBounds(), juce::Rectangle<int> (0, 0, 33, 32));
    EXPECT_EQ (bar->getPresetBox().getBounds(), juce::Rectangle<int> (33, 0, 169, 32));
    EXPECT_EQ (bar->getNextButton().getBounds(), juce::Rectangle<int> (202, 0, 33, 32));
}
