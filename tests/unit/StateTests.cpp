// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "common/ParameterTable.h"
#include "common/StateReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Every parameter ID, in the processor's order (the IDs are literals, so data() ends in 0).
std::vector<const char*> allIds()
{
    // The table's order fixes the order of the vector that allValues() builds, so two processors'
    // vectors can be compared element by element.
    std::vector<const char*> ids;
    for (const auto& row : hoa::parameters::table)
        ids.push_back (row.id.data());
    return ids;
}

juce::MemoryBlock saveState (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::ValueTree parse (const juce::MemoryBlock& block)
{
    // A block that holds no tree gives an invalid one, whose hasType() is false, so tests that
    // read the result further assert a type or a child first.
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // The false makes the stream overwrite the block from its start instead of appending to it.
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream grows the block ahead of what it has written. flush() trims it to the written
    // length, so getSize() is exactly the length of the tree's bytes when the block is returned.
    out.flush();
    return block;
}

float realValue (PluginProcessor& p, const char* id)
{
    return torka::test::realValue (p.treeState, id);
}

void setReal (PluginProcessor& p, const char* id, float value)
{
    torka::test::setRealValue (p.treeState, id, value);
}

std::vector<float> allValues (PluginProcessor& p)
{
    std::vector<float> values;
    for (auto* id : allIds())
        values.push_back (realValue (p, id));
    return values;
}

void setDistinctValues (PluginProcessor& p)
{
    // Each value differs from the 0 that a fresh instance saves, so a parameter that a restore
    // skips shows up as 0 in allValues(). A parameter added to the table needs a line here too, or
    // the comparisons would only match one default with another.
    setReal (p, "inputID", -12.5f);
    setReal (p, "bodyID", 38.21f);
    setReal (p, "mainID", 60.53f);
    setReal (p, "punchID", 0.49f);
    setReal (p, "outputID", 3.0f);
    setReal (p, "air1ID", 7.0f);
    setReal (p, "clipDrive1ID", 22.39f);
    setReal (p, "bypassID", 1.0f);
}

juce::ValueTree paramChild (const juce::ValueTree& state, const char* id)
{
    // Only direct children are searched and the first match wins. With no match the result is an
    // invalid tree, whose properties read as void and cast to 0, so a check that expects 0 cannot
    // by itself tell a stored zero from an absent child.
    return state.getChildWithProperty ("id", juce::String (id));
}
} // namespace

TEST (PluginState, FreshInstanceSavesEightParamsAndTheVariablesTree)
{
    PluginProcessor processor;
    const auto state = parse (saveState (processor));

    ASSERT_TRUE (state.hasType ("PARAMETERS"));
    // Eight PARAM children and one Variables child.
    ASSERT_EQ (state.getNumChildren(), 9);

    for (auto* id : allIds())
    {
        SCOPED_TRACE (id);
        const auto child = paramChild (state, id);
        ASSERT_TRUE (child.hasType ("PARAM"));
        ASSERT_TRUE (child.hasProperty ("value"));
        EXPECT_TRUE (child["value"].isDouble()) << "real value stored as a floating-point number";
        EXPECT_EQ ((double) child["value"], 0.0);
    }

    // The variables tree is appended after the eight parameters at indices 0 to 7, so it sits at
    // index 8.
    const auto variables = state.getChild (8);
    ASSERT_TRUE (variables.hasType ("Variables"));
    // The defaults live in child nodes, while other tests set presetFolder and currentPreset as
    // properties of the tree itself. A fresh instance therefore has two children and no
    // properties.
    EXPECT_EQ (variables.getNumProperties(), 0);
    ASSERT_EQ (variables.getNumChildren(), 2);
    EXPECT_TRUE (variables.getChild (0).hasType ("Parameter"));
    EXPECT_EQ (variables.getChild (0)["id"].toString(), "presetFolder");
    EXPECT_TRUE (variables.getChild (0)["value"].isString());
    EXPECT_EQ (variables.getChild (0)["value"].toString(), "");
    EXPECT_EQ (variables.getChild (1)["id"].toString(), "size");
    // The binary form keeps a value's type, so the integer 2 must come back as an int and not as
    // the double 2.0.
    EXPECT_TRUE (variables.getChild (1)["value"].isInt());
    EXPECT_EQ ((int) variables.getChild (1)["value"], 2);
}

TEST (PluginState, SavesRealValuesNotNormalisedOnes)
{
    PluginProcessor processor;
    setReal (processor, "inputID", -12.5f);
    setReal (processor, "bodyID", 38.21f);
    const auto state = parse (saveState (processor));

    // A normalised value lies between 0 and 1, so it would miss both numbers by far. The tolerance
    // covers only the rounding of 38.21 to a float, a few millionths, and stays well below a 0.01
    // step.
    EXPECT_NEAR ((double) paramChild (state, "inputID")["value"], -12.5, 1.0e-4);
    EXPECT_NEAR ((double) paramChild (state, "bodyID")["value"], 38.21, 1.0e-4);
}

TEST (PluginState, RoundTripRestoresEveryParameterAndClearsUndo)
{
    PluginProcessor source;
    setDistinctValues (source);
    // A null undo manager keeps these two changes out of the undo history.
    source.variableTree.setProperty (hoa::TreeItems::presetFolder, "/somewhere/presets", nullptr);
    source.variableTree.setProperty (hoa::TreeItems::currentPreset, "WARM MASTER", nullptr);
    const auto blob = saveState (source);

    PluginProcessor target;
    // The target gets a different bodyID and a marker property that is recorded in the undo
    // manager at once. canUndo() is asserted before the restore, as otherwise the check that the
    // history is cleared would pass without proving anything.
    target.undoManager.beginNewTransaction();
    setReal (target, "bodyID", 99.0f);
    target.treeState.state.setProperty ("marker", 1, &target.undoManager);
    ASSERT_TRUE (target.undoManager.canUndo());

    target.setStateInformation (blob.getData(), (int) blob.getSize());

    // Compared without a tolerance: a float fits in the stored double exactly, so the round trip
    // has no excuse for a difference.
    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_FALSE (target.undoManager.canUndo());
    EXPECT_EQ (target.variableTree[hoa::TreeItems::presetFolder].toString(), "/somewhere/presets");
    EXPECT_EQ (target.variableTree[hoa::TreeItems::currentPreset].toString(), "WARM MASTER");
}

TEST (PluginState, SaveAfterRestoreHoldsExactlyOneVariablesChild)
{
    PluginProcessor source;
    source.variableTree.setProperty (hoa::TreeItems::currentPreset, "HOT AIR", nullptr);
    const auto blob = saveState (source);

    PluginProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto first = parse (saveState (target));
    int count = 0;
    // A restored tree brings its own Variables child, and a save adds the current one. Unless the
    // restore takes the old child out of the parameter tree, this count becomes 2.
    for (const auto& child : first)
        count += child.hasType ("Variables") ? 1 : 0;
    EXPECT_EQ (count, 1);
    EXPECT_EQ (first.getChild (first.getNumChildren() - 1)[hoa::TreeItems::currentPreset].toString(), "HOT AIR");

    // Later changes to the restored variables tree are what the next save holds.
    target.variableTree.setProperty (hoa::TreeItems::currentPreset, "INIT", nullptr);
    const auto second = parse (saveState (target));
    // The save has to read variableTree as it is now. A copy kept since the restore would still
    // say HOT AIR.
    EXPECT_EQ (second.getChildWithName ("Variables")[hoa::TreeItems::currentPreset].toString(), "INIT");
    EXPECT_EQ (second.getNumChildren(), 9);
}

TEST (PluginState, OnlyTheFirstOfSeveralVariablesChildrenIsKept)
{
    // Before, the second child stayed in the parameter tree and the two swapped places at
    // every save and restore: the remembered preset flipped.
    juce::ValueTree first ("Variables"), second ("Variables");
    first.setProperty (hoa::TreeItems::currentPreset, "HOT AIR", nullptr);
    second.setProperty (hoa::TreeItems::currentPreset, "TAPE SMILE", nullptr);
    PluginProcessor source;
    auto tree = parse (saveState (source));
    // The saved Variables child is replaced by two of the test's own. One goes in at index 3,
    // among the parameters, and the other at the very end, so being first in order is what decides
    // and not being last, where a save puts it.
    tree.removeChild (tree.getChildWithName ("Variables"), nullptr);
    tree.addChild (first, 3, nullptr);
    tree.appendChild (second, nullptr);
    const auto blob = toBlob (tree);

    PluginProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto saved = saveState (target);
    const auto savedTree = parse (saved);
    int count = 0;
    for (const auto& child : savedTree)
        count += child.hasType ("Variables") ? 1 : 0;
    EXPECT_EQ (count, 1);
    // Although the kept child came from index 3, the save writes it in last place again.
    EXPECT_TRUE (savedTree.getChild (savedTree.getNumChildren() - 1).hasType ("Variables"));
    EXPECT_EQ (target.getVariable (hoa::TreeItems::currentPreset).toString(), "HOT AIR");

    // The same target restores the same bytes three times, so anything one restore leaves behind
    // would show in a later round's save.
    for (int round = 0; round < 3; ++round)
    {
        target.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveState (target), saved) << "round " << round;
    }
}

TEST (PluginState, WhatARestoreLeavesIsSavedAsTheParametersHoldIt)
{
    // The tree state writes a value back only when its parameter moves. A blob whose value
    // the parameter already holds must still be saved as the parameter holds it, the same
    // bytes as a new instance's save: found by the fuzzer.
    struct Case { const char* what; const char* id; float already; juce::var stored; };
    // In the first case 3.7000036 snaps to 3.7 on the 0.01 grid, which the parameter already
    // holds, so nothing moves. In the second a void stored value stands for no value property at
    // all, and the default of 0 is again what the parameter holds.
    const Case cases[] = {
        { "a value off the 0.01 grid", "air1ID", 3.7f, 3.7000036 },
        { "a child without a value (the default applies)", "punchID", 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree state ("PARAMETERS");
        juce::ValueTree child ("PARAM", { { "id", c.id } });
        if (! c.stored.isVoid())
            child.setProperty ("value", c.stored, nullptr);
        state.appendChild (child, nullptr);
        const auto blob = toBlob (state);

        // Both restore the same blob from different starting points. In the first case "fresh" has
        // to move from 0 to 3.7 while "already" stays put, and the outcome must not depend on
        // that.
        PluginProcessor already, fresh;
        setReal (already, c.id, c.already);
        for (auto* p : { &already, &fresh })
            p->setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (realValue (already, c.id), realValue (fresh, c.id));
        // The saved child has to hold 3.7 as the parameter does, not the 3.7000036 from the blob.
        EXPECT_EQ ((float) paramChild (parse (saveState (already)), c.id)["value"], realValue (already, c.id));
        // Compares whole blocks, so a difference in a value's type or in the order of children
        // counts as well as one in a number.
        EXPECT_EQ (saveState (already), saveState (fresh));
    }
}

// A host that sets a parameter on the audio thread (an LV2 port, a CLAP event) and restores
// a state before the message thread has told the tree state of it: the restore applies to
// that parameter too, and stays once the listeners catch up.
TEST (PluginState, ARestoreRightAfterAnAudioThreadChangeStillApplies)
{
    PluginProcessor processor;
    // Saved before the change, so it holds mainID at 0.
    const auto restored = saveState (processor);
    auto& ignite = *processor.treeState.getParameter ("mainID");
    // 0.5 is a normalised value. The change is made with notifyListeners, and the message loop is
    // not run until after the restore, so the notification is still due when the state arrives.
    ASSERT_TRUE (processor.setOnAudioThread (ignite, 0.5f, hoa::wrapper::AudioThreadParameters::notifyListeners));

    processor.setStateInformation (restored.getData(), (int) restored.getSize());
    // Checked before any messages run: the restore itself must set the parameter, without waiting
    // for the tree state to learn of the host's change.
    EXPECT_EQ (ignite.getValue(), 0.0f);
    // Runs the message loop so that the pending notifications arrive. Without this the second
    // check would only repeat the first.
    torka::test::pumpMessages (200);
    EXPECT_EQ (ignite.getValue(), 0.0f) << "the late listeners do not bring the host's value back";
    EXPECT_EQ ((float) paramChild (parse (saveState (processor)), "mainID")["value"], 0.0f);
    EXPECT_EQ (saveState (processor), restored);
}

TEST (PluginState, RepeatedSavesAreIdentical)
{
    PluginProcessor processor;
    setDistinctValues (processor);
    EXPECT_EQ (saveState (processor), saveState (processor));

    const auto blob = saveState (processor);
    // Restoring its own save must be a no-op for the processor: the next save has to be the same
    // bytes, not merely the same values.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (saveState (processor), saveState (processor));
    EXPECT_EQ (saveState (processor), blob);
}

TEST (PluginState, PartialBlobsApplyAsFarAsTheyGo)
{
    PluginProcessor source;
    setDistinctValues (source);
    const auto full = parse (saveState (source));

    {
        SCOPED_TRACE ("no Variables child: parameters set, variables kept");
        // A ValueTree is a handle to a shared node, so removing a child through a plain copy would
        // also change "full" for the blocks below. createCopy() makes a separate tree.
        auto tree = full.createCopy();
        tree.removeChild (tree.getChildWithName ("Variables"), nullptr);
        PluginProcessor target;
        target.variableTree.setProperty (hoa::TreeItems::currentPreset, "KEEP", nullptr);
        // The first temporary block lives until the end of the whole statement, so its data
        // pointer holds during the call. The second is built from the same tree and supplies the
        // size only.
        target.setStateInformation (toBlob (tree).getData(), (int) toBlob (tree).getSize());
        EXPECT_EQ (allValues (target), allValues (source));
        EXPECT_EQ (target.variableTree[hoa::TreeItems::currentPreset].toString(), "KEEP");
    }
    {
        SCOPED_TRACE ("mainID without value goes to its default");
        auto tree = full.createCopy();
        // The returned child is a handle into "tree", so removing its property changes the tree
        // that is written out.
        paramChild (tree, "mainID").removeProperty ("value", nullptr);
        PluginProcessor target;
        // 40 is neither the default 0 nor the source's 60.53, so the result shows which of the
        // three was applied.
        setReal (target, "mainID", 40.0f);
        const auto blob = toBlob (tree);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (realValue (target, "mainID"), 0.0f);
        EXPECT_NEAR (realValue (target, "bodyID"), 38.21f, 1.0e-4f);
    }
    {
        SCOPED_TRACE ("no punchID child keeps the current Punch");
        auto tree = full.createCopy();
        tree.removeChild (paramChild (tree, "punchID"), nullptr);
        PluginProcessor target;
        // The source holds 0.49, so reading 0.8 afterwards means the target's own value was kept.
        // A child without a value gives the default instead, as the block above shows.
        setReal (target, "punchID", 0.8f);
        const auto blob = toBlob (tree);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (realValue (target, "punchID"), 0.8f, 1.0e-6f);
        EXPECT_NEAR (realValue (target, "clipDrive1ID"), 22.39f, 1.0e-4f);
        EXPECT_EQ (parse (saveState (target)).getNumChildren(), 9) << "the missing child is recreated";
    }
    {
        SCOPED_TRACE ("unknown children and properties survive the next save");
        auto tree = full.createCopy();
        juce::ValueTree extra ("PARAM");
        extra.setProperty ("id", "fromTheFuture", nullptr);
        extra.setProperty ("value", 3.0, nullptr);
        // At index 0 the unknown child moves all the known ones down by one, so the restore has to
        // find parameters by id and not by position.
        tree.addChild (extra, 0, nullptr);
        tree.setProperty ("note", "kept", nullptr);
        PluginProcessor target;
        const auto blob = toBlob (tree);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        const auto saved = parse (saveState (target));
        EXPECT_TRUE (paramChild (saved, "fromTheFuture").isValid());
        EXPECT_EQ (saved["note"].toString(), "kept");
        EXPECT_EQ (allValues (target), allValues (source));
    }
    {
        SCOPED_TRACE ("a tree of any type is accepted");
        auto tree = full.createCopy();
        juce::ValueTree renamed ("SomethingElse");
        // Copies the contents but not the type, so the root's name is the only difference from a
        // normal state.
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        PluginProcessor target;
        const auto blob = toBlob (renamed);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (target), allValues (source));
    }
}

// Builders for blobs in JUCE's binary tree format, to write hostile ones by hand.
namespace
{
// A node is its type, a property count, the properties, a child count and the children. Each
// property is a name, a size, a type marker and the data. The calls return the builder so they can
// be chained in that order, and nothing checks that the counts match what follows.
struct Blob
{
    juce::MemoryOutputStream out;

    Blob& str (const char* s) { out.writeString (s); return *this; }
    // The compressed form is a length byte followed by that many bytes: 9 becomes 01 09, while 0
    // is the single byte 00.
    Blob& count (int n) { out.writeCompressedInt (n); return *this; }
    Blob& byte (int b) { out.writeByte ((char) b); return *this; }
    Blob& bytes (std::initializer_list<int> bs) { for (auto b : bs) byte (b); return *this; }
    // The size counts the marker as well as the data: one marker byte and eight bytes of double
    // make 9.
    Blob& doubleVar (double d) { count (9).byte (4); out.writeDouble (d); return *this; }

    // Returns a copy of the bytes, so a chain that starts from a temporary Blob may end here.
    juce::MemoryBlock get() const { return out.getMemoryBlock(); }
};

juce::MemoryBlock text (const char* s)
{
    // strlen() leaves out the closing zero, so the block holds the visible characters alone.
    return { s, std::strlen (s) };
}

juce::MemoryBlock deeplyNested (int depth)
{
    Blob b;
    // Each level states no properties and one child, and the innermost node no children, so the
    // counts all agree and depth is the only thing wrong. Writing bytes in a loop also avoids
    // building and walking a real tree this deep, which would recurse once per level.
    for (int i = 0; i < depth; ++i)
        b.str ("T").count (0).count (1);
    b.str ("T").count (0).count (0);
    return b.get();
}

juce::MemoryBlock paramWithValue (double value)
{
    // The id's size of 8 is one marker byte, the six letters of bodyID and their closing zero. The
    // structure is complete, so only the number itself can be a reason to refuse it.
    return Blob().str ("PARAMETERS").count (0).count (1)
                 .str ("PARAM").count (2).str ("id").count (8).byte (5).str ("bodyID")
                 .str ("value").doubleVar (value).count (0)
                 .get();
}
} // namespace

TEST (PluginState, UnreadableOrHostileBlobsChangeNothing)
{
    PluginProcessor reference;
    setDistinctValues (reference);
    reference.variableTree.setProperty (hoa::TreeItems::currentPreset, "MIX FINISHER", nullptr);
    const auto good = saveState (reference);

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::MemoryBlock truncatedInParam (good.getData(), good.getSize() / 2);
    juce::MemoryBlock truncatedAtEnd (good.getData(), good.getSize() - 1);

    // Sizes are kept consistent where a case is about something else. The huge array has size 6,
    // which is one marker byte and the five bytes that 0x7fffffff takes in compressed form, so
    // only its item count is wrong. The double cut short does the reverse: it states 9 bytes and
    // supplies 4.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "one zero byte", juce::MemoryBlock (1, true) },
        { "random bytes", noise },
        { "plain text", text ("not a state at all") },
        { "XML instead of the binary form", text ("<PARAMETERS><PARAM id=\"bodyID\" value=\"3\"/></PARAMETERS>") },
        { "truncated half-way", truncatedInParam },
        { "truncated by one byte", truncatedAtEnd },
        { "type without terminator", Blob().bytes ({ 'P', 'A', 'R' }).get() },
        { "negative property count", Blob().str ("PARAMETERS").bytes ({ 0x81, 0x05 }).get() },
        { "property count far beyond the data", Blob().str ("PARAMETERS").count (0x7fffffff).get() },
        { "child count far beyond the data", Blob().str ("PARAMETERS").count (0).count (0x7fffffff).get() },
        { "over-long count encoding", Blob().str ("PARAMETERS").bytes ({ 0x05, 1, 2, 3, 4, 5 }).get() },
        { "binary property larger than the data", Blob().str ("P").count (1).str ("x").count (0x7ffffff0).byte (8).get() },
        { "array with a huge item count", Blob().str ("P").count (1).str ("x").count (6).byte (7).count (0x7fffffff).get() },
        { "empty property name", Blob().str ("P").count (1).str ("").count (1).byte (2).count (0).get() },
        { "children nested far too deep", deeplyNested (100000) },
        // Not UTF-8: it would read back as other characters, and a saved state would no
        // longer restore to itself.
        { "type that is not UTF-8", Blob().bytes ({ 'P', 0xc0, 0x05, 0 }).count (0).count (0).get() },
        { "overlong UTF-8 in a type", Blob().bytes ({ 'P', 0xc0, 0xab, 0 }).count (0).count (0).get() },
        { "a UTF-16 surrogate in a type", Blob().bytes ({ 'P', 0xed, 0xa0, 0x80, 0 }).count (0).count (0).get() },
        { "string value that is not UTF-8", Blob().str ("P").count (1).str ("x").count (4).bytes ({ 5, 0xff, 'a', 0 }).count (0).get() },
        // Never written by the plug-in; JUCE casts such a number to text or int undefinedly.
        { "a NaN parameter value", paramWithValue (std::numeric_limits<double>::quiet_NaN()) },
        { "an infinite parameter value", paramWithValue (-std::numeric_limits<double>::infinity()) },
        { "a NaN id", Blob().str ("PARAMETERS").count (0).count (1)
                            .str ("PARAM").count (2).str ("id").doubleVar (std::numeric_limits<double>::quiet_NaN())
                            .str ("value").doubleVar (3.0).count (0).get() },
        { "a NaN number deep in the variables", Blob().str ("PARAMETERS").count (0).count (1)
                                                      .str ("Variables").count (1).str ("size")
                                                      .doubleVar (std::numeric_limits<double>::quiet_NaN()).count (0).get() },
        { "a double cut short", Blob().str ("P").count (1).str ("x").count (9).bytes ({ 4, 0, 0, 0 }).get() },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        PluginProcessor target;
        // Starts from a rich state rather than defaults, so that a blob which resets something is
        // noticed.
        target.setStateInformation (good.getData(), (int) good.getSize());
        target.undoManager.beginNewTransaction();
        // The marker has to come after the restore above, which clears the undo history, and
        // before the "before" save, because it is a property of the saved state.
        target.treeState.state.setProperty ("marker", 1, &target.undoManager);
        const auto before = saveState (target);

        target.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (allValues (target), allValues (reference));
        EXPECT_EQ (saveState (target), before);
        EXPECT_TRUE (target.undoManager.canUndo()) << "an unreadable blob leaves the undo history alone";
    }

    // A null pointer with a positive size and a real pointer with a negative one must both be
    // ignored, which leaves all eight parameters at 0.
    PluginProcessor target;
    target.setStateInformation (nullptr, 100);
    target.setStateInformation (good.getData(), -5);
    EXPECT_EQ (allValues (target), std::vector<float> (8, 0.0f));
}

TEST (PluginState, WellFormedCheckAcceptsWhatJuceWrites)
{
    juce::ValueTree tree ("Root");
    tree.setProperty ("int", 3, nullptr);
    // The cast applies before the shift, so the shift is done in 64 bits. The result does not fit
    // in an int.
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 2.5, nullptr);
    tree.setProperty ("bool", true, nullptr);
    // The literal is split after \xaf because a hex escape takes in all hex digits that follow,
    // and the "c" of "code" is one. The text has characters of two, three and four bytes in UTF-8.
    tree.setProperty ("string", juce::String::fromUTF8 ("text with \xc3\xbcn\xc3\xaf" "code, \xe2\x82\xac and \xf0\x9f\x8e\xb8"), nullptr);
    // The length is given because the data starts with a zero byte, which would end a string.
    tree.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    // Mixes item types and nests a second array, so the check has to descend into array items too.
    juce::Array<juce::var> array { 1, "two", 3.0, juce::Array<juce::var> { 4 } };
    tree.setProperty ("array", array, nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);

    const auto blob = toBlob (tree);
    EXPECT_TRUE (hoa::isWellFormedStateTree (blob.getData(), blob.getSize()));
    // Passing the check is not enough: the tree that is read back must match in type, properties
    // and children.
    EXPECT_TRUE (hoa::readStateTree (blob.getData(), (int) blob.getSize()).isEquivalentTo (tree));

    // Every strict prefix is incomplete.
    for (size_t n = 0; n < blob.getSize(); ++n)
        EXPECT_FALSE (hoa::isWellFormedStateTree (blob.getData(), n)) << "prefix of " << n << " bytes";
}

// The tree state takes a value from any child whose id names a parameter, last one
// winning, so a value that is no number must not slip in through a child of another type.
TEST (PluginState, ValuesThatAreNoNumberKeepTheCurrentValueInChildrenOfAnyType)
{
    for (const auto* type : { "PARAM", "Variables", "Anything" })
    {
        SCOPED_TRACE (type);
        PluginProcessor target;
        // The current value 1 differs from the 0 in the first child, so the outcome tells three
        // cases apart: 0 if the first child won, NaN if the text got through, 1 if the current
        // value was kept.
        setReal (target, "bypassID", 1.0f);

        juce::ValueTree state ("PARAMETERS");
        state.appendChild (juce::ValueTree ("PARAM", { { "id", "bypassID" }, { "value", 0.0 } }), nullptr);
        state.appendChild (juce::ValueTree (type, { { "id", "bypassID" }, { "value", "nan" } }), nullptr);
        const auto blob = toBlob (state);
        target.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto bypass = target.treeState.getParameter ("bypassID")->getValue();
        EXPECT_TRUE (std::isfinite (bypass));
        EXPECT_EQ (bypass, 1.0f) << "the last child named the parameter, with no usable value";

        // The state left by such a blob must itself be stable: saving, restoring and saving again
        // gives the same bytes.
        const auto saved = saveState (target);
        target.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveState (target), saved);
    }
}

// A value stored as text is read as a number; text that overflows or is not a number
// keeps the current value, and the next save stores a number.
TEST (PluginState, TextValuesAreReadAsNumbers)
{
    struct Case { const char* text; float expected; };
    // bodyID starts at 20, so an expected 20 means the text was turned down. 12.345 lands on 12.35
    // on the 0.01 grid, and "12abc" counts as its leading number. A huge negative exponent
    // underflows to 0, which is a usable number, unlike an overflow to infinity.
    const Case cases[] = {
        { "55", 55.0f },
        { "12.345", 12.35f },
        { "12abc", 12.0f },
        { "nan", 20.0f },
        { "1e999", 20.0f },
        { "1e9999999999999", 20.0f },
        { "-1e99911111111111111111111", 20.0f },
        { "1e-99911111111111111111111", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PluginProcessor target;
        setReal (target, "bodyID", 20.0f);

        juce::ValueTree state ("PARAMETERS");
        state.appendChild (juce::ValueTree ("PARAM", { { "id", "bodyID" }, { "value", juce::String (c.text) } }), nullptr);
        const auto blob = toBlob (state);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (realValue (target, "bodyID"), c.expected, 1.0e-4f);

        const auto saved = parse (saveState (target)).getChildWithProperty ("id", "bodyID");
        ASSERT_TRUE (saved.isValid());
        // Holds for the rejected texts too: there the save writes the kept 20 as a double in place
        // of the text.
        EXPECT_TRUE (saved["value"].isDouble()) << "the raw text was stored again";
    }
}
