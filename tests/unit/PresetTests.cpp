// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "PresetManager.h"
#include "TestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

using torka::test::ScopedTemporaryHome;

namespace
{
// Members are constructed in the order written and destroyed in reverse: home comes before the
// processor and outlasts it, and the manager, which is given the processor's trees, comes after
// the processor. Keep that order when adding members.
class Presets : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    PluginProcessor processor;
    // "TORKA" is the root element's name, written to saved files and required, in either case, of
    // the files that are loaded.
    hoa::PresetManager manager { processor.treeState, processor.variableTree, "TORKA" };
    juce::File folder = home.get().getChildFile ("presets");

    // The File member only names a path; the folder itself has to be made before a test writes to
    // it.
    void SetUp() override { folder.createDirectory(); }

    float real (const char* id) { return torka::test::realValue (processor.treeState, id); }
    void setReal (const char* id, float value) { torka::test::setRealValue (processor.treeState, id, value); }

    // Replaces a file of the same name, so the table-driven tests can use "case.xml" again for
    // each case. Line ends are written as CR LF, as in the files the manager saves.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text, false, false, "\r\n");
        return f;
    }

    // Normalised values in registration order, for checking that a whole load changed nothing.
    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }
};

juce::String document (const juce::String& root, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + body + "\n</" + root + ">\n";
}

// A file that cannot be read gives an empty block, so a missing file shows up as a difference from
// the expected bytes.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

TEST_F (Presets, ValueTextRoundsToFourPlacesInSinglePrecision)
{
    struct Case { float raw; const char* text; };
    // The value is rounded to four places as a float, then written with the digits of that float
    // as a double. 1.23456 becomes 1.2346, whose nearest float reads 1.234599947929382. 0.00005
    // rounds up to 0.0001, and a tiny negative number becomes "0.0" without a sign.
    const Case cases[] = {
        { 0.0f, "0.0" },
        { 0.000004f, "0.0" },
        { -0.000004f, "0.0" },
        { 7.0f, "7.0" },
        { -3.5f, "-3.5" },
        { 1.23456f, "1.234599947929382" },
        { -12.345678f, "-12.34570026397705" },
        { 16.64f, "16.63999938964844" },
        { 63.74f, "63.7400016784668" },
        { 0.49f, "0.4900000095367432" },
        { 100.0f, "100.0" },
        { 0.00005f, "0.00009999999747378752" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement e ("P");
        // The result passes through an XML attribute so that the conversion to text is covered
        // too, not just the rounding.
        e.setAttribute ("v", hoa::PresetManager::valueForPreset (c.raw));
        EXPECT_EQ (e.getStringAttribute ("v"), c.text) << c.raw;
    }
}

TEST_F (Presets, SavedFileHasTheExactLayout)
{
    setReal ("bodyID", 16.64f);
    setReal ("mainID", 63.74f);
    setReal ("air1ID", 3.29f);
    setReal ("bypassID", 1.0f);
    // The name is given without an extension; the file read back below is "Mine.xml".
    manager.savePreset (folder.getChildFile ("Mine"));

    const auto expected = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TORKA>\r\n")
                          + "  <Parameter inputID=\"0.0\"/>\r\n"
                          + "  <Parameter bodyID=\"16.63999938964844\"/>\r\n"
                          + "  <Parameter mainID=\"63.7400016784668\"/>\r\n"
                          + "  <Parameter punchID=\"0.0\"/>\r\n"
                          + "  <Parameter outputID=\"0.0\"/>\r\n"
                          + "  <Parameter air1ID=\"3.289999961853027\"/>\r\n"
                          + "  <Parameter clipDrive1ID=\"0.0\"/>\r\n"
                          + "  <Parameter bypassID=\"1.0\"/>\r\n"
                          + "</TORKA>\r\n";
    const auto written = bytesOf (folder.getChildFile ("Mine.xml"));
    // Compares the complete text: CR LF line ends, the blank line after the declaration, and one
    // element for each parameter in registration order, including those still at their defaults.
    EXPECT_EQ (written.toString(), expected);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left behind";
}

TEST_F (Presets, SavingReplacesTheExtensionWithXml)
{
    // The first two names lead to the same file, so the second save replaces the first and three
    // saves leave two files. An upper-case extension is rewritten in lower case.
    const std::pair<const char*, const char*> cases[] = { { "My Preset", "My Preset.xml" }, { "My Preset.txt", "My Preset.xml" },
                                                          { "Warm.XML", "Warm.xml" } };
    for (const auto& [given, written] : cases)
    {
        manager.savePreset (folder.getChildFile (given));
        EXPECT_TRUE (folder.getChildFile (written).existsAsFile()) << given;
    }

    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // The order in which a folder lists its files is not fixed, so the names are sorted before
    // they are compared.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "My Preset.xml", "Warm.xml" }));
}

TEST_F (Presets, FailedSavesLeaveTheOldPresetIntact)
{
    setReal ("bodyID", 11.0f);
    const auto target = folder.getChildFile ("Keep.xml");
    manager.savePreset (target);
    const auto original = bytesOf (target);
    // The value now differs from the one on disk, so a save that wrongly went through would change
    // the file's bytes and be noticed.
    setReal ("bodyID", 99.0f);

    {
        SCOPED_TRACE ("the write fails half-way (file size limit)");
        // The limit makes the write fail part-way with EFBIG instead of ending the process.
        auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        // Copying the old limits keeps the hard limit. Only the soft one is lowered, and a process
        // may raise that again without special rights.
        rlimit small = previous;
        // A preset is longer than 100 bytes, so the write starts and then breaks off.
        small.rlim_cur = 100;
        setrlimit (RLIMIT_FSIZE, &small);

        manager.savePreset (target);

        // The limit holds for the whole process. It is lifted before the checks so that it cannot
        // cut short other files, such as a test log.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
        EXPECT_EQ (bytesOf (target), original);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "the partial temporary file is removed";
    }
    {
        SCOPED_TRACE ("the folder does not exist");
        manager.savePreset (folder.getChildFile ("missing").getChildFile ("Keep.xml"));
        // A failed save must not create the missing folder either.
        EXPECT_FALSE (folder.getChildFile ("missing").exists());
    }
    if (geteuid() != 0) // permissions do not stop root
    {
        SCOPED_TRACE ("the folder is read-only");
        // Without write permission the folder accepts no new files, while the preset already in it
        // can still be read for the comparison.
        folder.setReadOnly (true);
        manager.savePreset (target);
        // Permission returns before the check, because the last save below and the removal of the
        // folder both need it.
        folder.setReadOnly (false);
        EXPECT_EQ (bytesOf (target), original);
    }

    // Shows that the earlier saves failed because of the faults: the same call with the same value
    // now changes the file.
    manager.savePreset (target);
    EXPECT_NE (bytesOf (target), original) << "with the fault gone the save goes through";
}

TEST_F (Presets, LoaderAppliesMatchingDocumentsOnly)
{
    struct Case { const char* name; juce::String text; float bodyAfter; };
    const auto all = juce::String ("<Parameter bodyID=\"12.5\"/>");
    // A root that differs only in case is accepted. The cut at 60 characters falls inside the
    // element: the declaration and its line end take 39, the root tag and its line end 8, which
    // leaves the 13 characters "<Parameter bo".
    const Case cases[] = {
        { "product root", document ("TORKA", all), 12.5f },
        { "root in lower case", document ("torka", all), 12.5f },
        { "another root", document ("OTHER", all), 40.0f },
        { "not XML", "this is not xml <<<", 40.0f },
        { "empty file", "", 40.0f },
        { "truncated document", document ("TORKA", all).substring (0, 60), 40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set again for each case, so that a 12.5 left by the case before cannot pass for a load.
        setReal ("bodyID", 40.0f);
        manager.loadPreset (write ("case.xml", c.text).getFullPathName());
        EXPECT_FLOAT_EQ (real ("bodyID"), c.bodyAfter);
    }

    setReal ("bodyID", 40.0f);
    // All parameters are recorded, not just bodyID, so a stray change to any of them is caught.
    const auto before = allValues();
    for (const auto& path : { folder.getChildFile ("nothing.xml").getFullPathName(), folder.getFullPathName(), juce::String ("relative/path.xml"), juce::String() })
        manager.loadPreset (path);
    EXPECT_EQ (allValues(), before) << "missing files, folders and relative paths do nothing";
}

TEST_F (Presets, AttributesApplyByIdAsNumbers)
{
    // id is the parameter looked at afterwards, not always the one in the body: the first case
    // loads mainID and checks that bodyID kept its 40.
    struct Case { const char* name; juce::String body; const char* id; float expected; };
    // Numbers that are not finite leave the old value of 40 in place. This differs from text typed
    // into a parameter, where "nan" gives 0 and a huge exponent goes to the range's limit. Finite
    // numbers outside the range are limited, and the others snap to the grid.
    const Case cases[] = {
        { "a partial document changes only what it names", "<Parameter mainID=\"30\"/>", "bodyID", 40.0f },
        { "an element of any name", "<Knob bodyID=\"22\"/>", "bodyID", 22.0f },
        { "two attributes on one element", "<P bodyID=\"5\" mainID=\"6\"/>", "mainID", 6.0f },
        { "wrong case is not an ID", "<Parameter BodyID=\"77\"/>", "bodyID", 40.0f },
        { "weightID is the constant's name, not the ID", "<Parameter weightID=\"77\"/>", "bodyID", 40.0f },
        { "12abc reads 12", "<Parameter bodyID=\"12abc\"/>", "bodyID", 12.0f },
        { "abc reads 0", "<Parameter bodyID=\"abc\"/>", "bodyID", 0.0f },
        { "500 is brought into the range", "<Parameter bodyID=\"500\"/>", "bodyID", 100.0f },
        { "below the range", "<Parameter inputID=\"-90\"/>", "inputID", -30.0f },
        { "steps to the 0.01 grid", "<Parameter bodyID=\"12.345\"/>", "bodyID", 12.35f },
        { "nan is skipped", "<Parameter bodyID=\"nan\"/>", "bodyID", 40.0f },
        { "inf is skipped", "<Parameter bodyID=\"inf\"/>", "bodyID", 40.0f },
        { "-inf is skipped", "<Parameter bodyID=\"-inf\"/>", "bodyID", 40.0f },
        { "1e999 is skipped", "<Parameter bodyID=\"1e999\"/>", "bodyID", 40.0f },
        { "an exponent of 25 digits is skipped", "<Parameter bodyID=\"-1e99911111111111111111111\"/>", "bodyID", 40.0f },
        { "leading zeros in an exponent", "<Parameter bodyID=\"5e+0000000000001\"/>", "bodyID", 50.0f },
        { "a switch at 500 is on", "<Parameter bypassID=\"500\"/>", "bypassID", 1.0f },
        { "children of an element are not visited", "<Group><Parameter bodyID=\"9\"/></Group>", "bodyID", 40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one processor, so each parameter that a case checks starts from a known
        // value.
        setReal ("bodyID", 40.0f);
        setReal ("mainID", 40.0f);
        setReal ("inputID", 0.0f);
        setReal ("bypassID", 0.0f);
        manager.loadPreset (write ("case.xml", document ("TORKA", c.body)).getFullPathName());
        EXPECT_NEAR (real (c.id), c.expected, 1.0e-4f);
    }
}

TEST_F (Presets, IdFilterAppliesOnlyTheListedIds)
{
    const auto root = juce::parseXML (document ("TORKA", "<Parameter bodyID=\"10\"/><Parameter mainID=\"20\"/><Parameter punchID=\"0.3\"/>"));
    ASSERT_NE (root, nullptr);
    // Takes the first child and goes on through its siblings; the list decides which IDs may
    // change. The other two stay at their default of 0.
    manager.applyXmlParams (root->getFirstChildElement(), juce::StringArray { "bodyID" });
    EXPECT_FLOAT_EQ (real ("bodyID"), 10.0f);
    EXPECT_FLOAT_EQ (real ("mainID"), 0.0f);
    EXPECT_FLOAT_EQ (real ("punchID"), 0.0f);

    // A null element is accepted, which is what a root without children passes on.
    manager.applyXmlParams (nullptr, {});
    // An empty list means no filter, not that nothing is allowed: mainID now takes its 20.
    manager.applyXmlParams (root->getFirstChildElement(), {});
    EXPECT_FLOAT_EQ (real ("mainID"), 20.0f);
}

TEST_F (Presets, HostileDocumentsAreNotParsed)
{
    // 200000 elements opened inside one another and never closed, which would take a recursive
    // parser that many calls deep.
    juce::MemoryOutputStream deep;
    deep << "<TORKA>";
    for (int i = 0; i < 200000; ++i)
        deep << "<a>";
    const auto deepFile = write ("deep.xml", deep.toString());
    // Well-formed and shallow, with a single parameter. What makes it unacceptable is its bulk:
    // 200000 comments of 32 characters come to 6.4 million.
    const auto huge = folder.getChildFile ("huge.xml");
    {
        juce::FileOutputStream out (huge);
        out << "<TORKA><Parameter bodyID=\"3\"/>";
        for (int i = 0; i < 200000; ++i)
            out << "<!-- padding padding padding -->";
        out << "</TORKA>";
    }

    setReal ("bodyID", 40.0f);
    for (const auto& f : { deepFile, huge })
    {
        // Checked at both levels: the reader returns nothing, and the manager's load leaves the
        // parameters alone. The huge file asks for 3, so the 40 below shows that it was not
        // applied.
        EXPECT_EQ (hoa::presets::readDocument (f), nullptr) << f.getFileName();
        manager.loadPreset (f.getFullPathName());
    }
    EXPECT_FLOAT_EQ (real ("bodyID"), 40.0f);

    // A processing instruction inside an element, then text, sends JUCE's parser round a
    // loop for ever; an unclosed quote must not hide one.
    for (const auto* looping : { "<TORKA><P bodyID=\"1\"/> <?pi x?>text</TORKA>",
                                 "<TORKA><P a=\"0/>\n<P b=\"0\"/>\n<?x?>\nhhh/>\n<P c=\"0\"/></TORKA>" })
        EXPECT_EQ (hoa::presets::parseDocument (looping), nullptr) << looping;
    EXPECT_NE (hoa::presets::parseDocument ("<?xml version=\"1.0\"?><!-- <a> --><?pi?><TORKA/>"), nullptr)
        << "declarations, comments and instructions before the root are fine";

    // A hexadecimal character reference cut off by the end of the text made JUCE's parser
    // read past it; complete references still read.
    // The same at the end of markup that JUCE parses again: an unknown entity starting
    // with "<", or a document type's entities.
    for (const auto* cutOff : { "<TORKA>&#x", "<TORKA>&#X4f", "<TORKA><P bodyID=\"&#x3",
                                "<TORKA>&<P bodyID=\"3\"/>&#x;</TORKA>",
                                "<!DOCTYPE TORKA [<!ENTITY e \"<P/>\">]><TORKA>&e;</TORKA>" })
        EXPECT_EQ (hoa::presets::parseDocument (cutOff), nullptr) << cutOff;
    const auto referenced = hoa::presets::parseDocument ("<TORKA><P bodyID=\"&#x33;&#x32;\"/>&#x;</TORKA>");
    ASSERT_NE (referenced, nullptr);
    // The character codes 0x33 and 0x32 are the digits 3 and 2. The "&#x;" in the text has no
    // digits but does have its semicolon, so it does not stop the document from being read.
    EXPECT_EQ (referenced->getChildElement (0)->getStringAttribute ("bodyID"), "32");

    // Nesting as deep as the element limit allows still parses.
    const auto nested = [] (int levels)
    {
        // The root counts as one level: nested (3) gives TORKA with two elements inside it.
        return "<TORKA>" + juce::String::repeatedString ("<a>", levels - 1)
             + juce::String::repeatedString ("</a>", levels - 1) + "</TORKA>";
    };
    // The limit itself is still allowed; one element more is refused.
    EXPECT_NE (hoa::presets::parseDocument (nested (hoa::presets::maximumElements)), nullptr);
    EXPECT_EQ (hoa::presets::parseDocument (nested (hoa::presets::maximumElements + 1)), nullptr);
}

TEST (ResourceTable, LooksResourcesUpByName)
{
    // Starts at a value no resource can have, so a correct size must have been written by the
    // call. The failing lookups below start from -1 as well, which shows that they set the size to
    // 0.
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("Save_png", size), nullptr);
    EXPECT_EQ (size, BinaryData::Save_pngSize);

    // The lookup wants the identifier, not the file name, and distinguishes upper and lower case.
    for (const char* unknown : { "Save.png", "nothing", "", "save_png" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // Identifiers do not map back to file names by a simple rule: the hyphen in "bar-new.png" is
    // dropped, while the space in "BOOST DETAILS.xml" becomes an underscore. Hence a lookup for
    // the original name.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("barnew_png"), "bar-new.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("BOOST_DETAILS_xml"), "BOOST DETAILS.xml");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (ResourceTable, HoldsTheTwentySevenFilesInOrderAndInSync)
{
    const char* names[] = { "JetBrainsMonoBold_ttf", "JetBrainsMonoItalic_ttf", "JetBrainsMonoLight_ttf", "Air_Knib_128_png",
                            "Back_png", "BackgroundFinal_png", "Delete_png", "Fader_Output_128_png", "Heat_Knob_128_png",
                            "Ignite_Knob_128_png", "Input_Fader_128_png", "Load_png", "Punch_Knob_128_png", "Save_png",
                            "Weight_Knob_128_png", "barnew_png", "bypass_png", "BOOST_DETAILS_xml", "CLEAN_BOOST_xml",
                            "HOT_AIR_xml", "HOT_TAPE_xml", "MAGIC_TOUCH_xml", "MIX_FINISHER_xml", "PUNCHY_DRUMS_xml",
                            "PUNCHY_SNARE_xml", "TAPE_SMILE_xml", "WARM_MASTER_xml" };
    // Must hold before the loop, which reads 27 entries from the resource lists.
    ASSERT_EQ (BinaryData::namedResourceListSize, 27);

    const juce::File sources (TORKA_RESOURCES_DIR);
    // Holds pointers and compares addresses, not contents, so it counts how many separate
    // resources were returned.
    std::set<const char*> found;
    for (int i = 0; i < 27; ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);

        int size = 0;
        const auto* data = BinaryData::getNamedResource (names[i], size);
        ASSERT_NE (data, nullptr);
        juce::MemoryBlock onDisk;
        // originalFilenames runs parallel to namedResourceList, so one index serves both. A file
        // in the folder that was changed without rebuilding fails the comparison below.
        ASSERT_TRUE (sources.getChildFile (BinaryData::originalFilenames[i]).loadFileAsData (onDisk));
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), onDisk) << "the embedded copy matches resources/";
        found.insert (data);
    }
    EXPECT_EQ (found.size(), 27u) << "every name finds its own resource, so no two names share a hash";
}

namespace
{
// A name of seven printable characters whose lookup hash (h -> 31 h + byte, modulo 2^32)
// is the given one: the hash less the letters' common offset, written in base 31.
std::string nameWithHash (juce::uint32 hash)
{
    constexpr int length = 7; // 31^7 > 2^32, so every hash has such a name
    constexpr char offset = 'A';
    // offsets becomes the hash of a name made of seven letters A, which is the part each name
    // contributes before its digits are added.
    juce::uint32 weight = 1, offsets = 0;
    for (int i = 0; i < length; ++i, weight *= 31)
        offsets += weight * (juce::uint32) offset;

    std::string name (length, offset);
    // Unsigned subtraction wraps modulo 2^32, as the hash does, so a hash smaller than offsets
    // works too.
    auto rest = hash - offsets;
    // The last character has weight 1, so the digits are filled in from the end. A rest of 33 is 1
    // * 31 + 2 and gives "AAAAABC". Digits run from 0 to 30, so the characters run from 'A' to
    // '_'.
    for (int i = length - 1; i >= 0; --i, rest /= 31)
        name[(size_t) i] = (char) (offset + (int) (rest % 31));
    return name;
}
} // namespace

// The lookup goes by the name's hash alone, so a made-up name with a resource's hash finds
// that resource; the original file name lookup compares whole names.
TEST (ResourceTable, LooksUpByTheNamesHash)
{
    struct Known { const char* name; juce::uint32 hash; const char* data; int size; };
    const Known known[] = { { "Back_png", 0x824A7EF1, BinaryData::Back_png, BinaryData::Back_pngSize },
                            { "CLEAN_BOOST_xml", 0x023C8AC5, BinaryData::CLEAN_BOOST_xml, BinaryData::CLEAN_BOOST_xmlSize } };
    for (const auto& k : known)
    {
        SCOPED_TRACE (k.name);
        const auto alias = nameWithHash (k.hash);
        // The test proves something only if the made-up name is really a different string with the
        // same hash.
        ASSERT_NE (alias, k.name);

        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (alias.c_str(), size), k.data) << alias;
        EXPECT_EQ (size, k.size);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (alias.c_str()), nullptr) << alias;

        // The next hash up belongs to nothing.
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (nameWithHash (k.hash + 1).c_str(), size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST_F (Presets, FactoryListHoldsTheTenDocumentsInOrder)
{
    const char* expected[] = { "BOOST DETAILS", "CLEAN BOOST", "HOT AIR", "HOT TAPE", "MAGIC TOUCH",
                               "MIX FINISHER", "PUNCHY DRUMS", "PUNCHY SNARE", "TAPE SMILE", "WARM MASTER" };
    // Sizes in bytes, so an edit to an embedded document shows up here even when its name stays
    // the same.
    const int sizes[] = { 346, 319, 333, 347, 361, 360, 376, 362, 347, 361 };
    const auto factory = hoa::presets::factoryPresets();
    ASSERT_EQ (factory.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (factory[i].name, expected[i]);
        EXPECT_EQ (factory[i].size, sizes[i]) << expected[i];
    }
}

TEST_F (Presets, EachFactoryDocumentIsWhatTheWriterProducesForItsValues)
{
    for (const auto& preset : hoa::presets::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        // A new processor for each document starts from the defaults, so a value from the previous
        // document cannot fill a gap in this one.
        PluginProcessor fresh;
        hoa::PresetManager writer (fresh.treeState, fresh.variableTree, "TORKA");
        const auto root = hoa::presets::parseEmbedded (preset.data, preset.size);
        ASSERT_NE (root, nullptr);
        writer.applyXmlParams (root->getFirstChildElement(), {});

        const auto out = folder.getChildFile ("rewritten.xml");
        writer.savePreset (out);
        // Equal bytes mean that the document has the writer's exact layout, order and number
        // format, and that loading and saving its values loses nothing.
        EXPECT_EQ (bytesOf (out), juce::MemoryBlock (preset.data, (size_t) preset.size));
    }
}

TEST_F (Presets, CleanBoostSetsOnlyIgnite)
{
    // Moved away from their defaults first, so the zeros checked below must come from the document
    // and not from a fresh instance.
    setReal ("bodyID", 50.0f);
    setReal ("bypassID", 1.0f);
    // The parsed document is a temporary that lives to the end of the full expression, which
    // covers the call using its child. Keeping the child pointer any longer would require storing
    // the document.
    for (const auto& preset : hoa::presets::factoryPresets())
        if (preset.name == "CLEAN BOOST")
            manager.applyXmlParams (hoa::presets::parseEmbedded (preset.data, preset.size)->getFirstChildElement(), {});

    EXPECT_EQ (real ("mainID"), 60.53f);
    for (auto* id : { "inputID", "bodyID", "punchID", "outputID", "air1ID", "clipDrive1ID", "bypassID" })
        EXPECT_EQ (real (id), 0.0f) << id;
}

TEST (UserPresetFiles, ListsXmlFilesByFullPathIgnoringCase)
{
    ScopedTemporaryHome home;
    const auto folder = home.get().getChildFile ("p");
    folder.createDirectory();
    // The extension counts in either case, so "LOUD.XML" is listed, but a file named just "xml"
    // has no extension and is left out.
    for (auto* name : { "Warm.xml", "C.xml", "b.xml", "Default.xml", "LOUD.XML", "notes.txt", "xml" })
        folder.getChildFile (name).create();
    // A folder whose name ends in .xml must not be listed as a preset.
    folder.getChildFile ("sub.xml").createDirectory();

    juce::StringArray names;
    for (const auto& f : hoa::presets::userPresetFiles (folder))
        names.add (f.getFileName());
    // The names are not sorted here, so the order is the function's own. Sorting by character code
    // would put "b.xml" last, after "Warm.xml".
    EXPECT_EQ (names, juce::StringArray ({ "b.xml", "C.xml", "Default.xml", "LOUD.XML", "Warm.xml" }));
    EXPECT_TRUE (hoa::presets::userPresetFiles (folder.getChildFile ("missing")).isEmpty());
}
