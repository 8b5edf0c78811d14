// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"
#include "common/EditorLayout.h"
#include "gui/DesktopScale.h"
#include "widgets/Fonts.h"

#include <algorithm>

PluginEditor::PluginEditor (PluginProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      buttonImages { images.backButton, images.deleteButton, images.loadButton, images.saveButton, images.bypassButton },
      menuBox (p)
{
    initMainSliders();
    initButtons();
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    initIOSliders();
    buttons[4].toFront (false);
    addAndMakeVisible (menuBox);
    initReadout();
    addChildComponent (tooltips);

    startTimer (33);

    setResizable (false, false);
    getConstrainer()->setFixedAspectRatio (hoa::layout::aspectRatio);
    setSize (hoa::layout::windowWidth, hoa::layout::windowHeight);
    prefetchArt();
}

void PluginEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (newScale);
    prefetchArt();
}

void PluginEditor::prefetchArt()
{
    // The host's scale (a transform on the window) times the screen's, as the window's
    // peer will paint at; the background first, as it takes longest.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto density = getApproximateScaleFactorForComponent (this) * (display != nullptr ? (float) display->scale : 1.0f);

    // What was asked for at another density and not begun yet is no longer wanted.
    auto& cache = *kestrel::art::Cache::getInstance();
    for (const auto& key : prefetched)
        cache.withdraw (key);
    prefetched.clear();

    prefetched.push_back (kestrel::art::View::prefetch (kestrel::art::Picture::background, 0, getLocalBounds().toFloat(), density));
    const auto add = [this] (std::optional<kestrel::art::Key> key) { if (key) prefetched.push_back (*key); };
    for (auto& knob : mainSliders)
        add (knob.prefetchArt (density));
    for (auto& fader : ioSliders)
        add (fader.prefetchArt (density));
}

PluginEditor::~PluginEditor()
{
    stopTimer();
}

template <typename FilmStripSlider>
void PluginEditor::initSlider (FilmStripSlider& slider, int filmStrip, const juce::String& parameterID, std::unique_ptr<SliderAttachment>& attachment)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (slider);
    slider.setFilmStripIndex (filmStrip);
    attachment = std::make_unique<SliderAttachment> (audioProcessor.treeState, parameterID, slider);
    // Each drag is one step of the undo history.
    slider.onDragEnd = [this] { audioProcessor.beginUndoTransaction(); };
    // A double-click (or Alt-click) returns the control to its default: a drag of its
    // own, so one step of the undo history.
    auto* parameter = audioProcessor.treeState.getParameter (parameterID);
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

void PluginEditor::initMainSliders()
{
    using namespace hoa::parameters;
    const juce::String ids[] = { weightID, airID, heatID, punchID, igniteID };

    for (size_t i = 0; i < mainSliders.size(); ++i)
        initSlider (mainSliders[i], (int) i, ids[i], mainSliderAttachments[i]);
}

void PluginEditor::initButtons()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        const auto& picture = buttonImages[i];
        button.setImages (true, true, true,
                          picture, 1.0f, juce::Colours::transparentBlack,
                          picture, 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0x40),
                          picture, 0.85f, juce::Colours::black.withAlpha ((juce::uint8) 0x40),
                          0.0f);
        button.setClickingTogglesState (false);
        addAndMakeVisible (button);
    }

    // Bypass on shows the power sign unlit, grey: the sound is off.
    const auto unlit = kestrel::Images::unlit (buttonImages[4]);
    buttons[4].setImages (true, true, true,
                          buttonImages[4], 1.0f, juce::Colours::transparentBlack,
                          buttonImages[4], 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0x40),
                          unlit, 1.0f, juce::Colours::transparentBlack,
                          0.0f);
    buttons[4].setClickingTogglesState (true);

    const char* tips[] = { "Undo", "Delete preset", "Load preset\xe2\x80\xa6", "Save preset as\xe2\x80\xa6", "Bypass" };
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i].setTooltip (juce::String (juce::CharPointer_UTF8 (tips[i])));

    buttons[2].onClick = [this] { menuBox.load(); };
    buttons[3].onClick = [this] { menuBox.save(); };
    buttons[1].onClick = [this] { menuBox.deletePreset(); };
    buttons[0].onClick = [this] { audioProcessor.undo(); };

    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (audioProcessor.treeState,
                                                                                                hoa::parameters::bypassID,
                                                                                                buttons[4]);
}

void PluginEditor::initIOSliders()
{
    using namespace hoa::parameters;
    const juce::String ids[] = { inputID, outputID };

    for (size_t i = 0; i < ioSliders.size(); ++i)
        initSlider (ioSliders[i], (int) i, ids[i], ioSliderAttachments[i]);
}

// The readout sits above everything and watches the seven sliders and the bypass toggle.
void PluginEditor::initReadout()
{
    const auto textOf = [this] (const juce::String& id)
    {
        const auto* info = hoa::parameters::find (id.toStdString());
        auto* parameter = audioProcessor.treeState.getParameter (id);
        jassert (info != nullptr && parameter != nullptr);
        return [info, parameter] { return kestrel::gui::widgets::ValueReadout::textFor (*info, parameter->convertFrom0to1 (parameter->getValue())); };
    };

    using namespace hoa::parameters;
    const juce::String knobIDs[] = { weightID, airID, heatID, punchID, igniteID };
    for (size_t i = 0; i < mainSliders.size(); ++i)
        readout.watch (mainSliders[i], textOf (knobIDs[i]));
    readout.watch (ioSliders[0], textOf (inputID));
    readout.watch (ioSliders[1], textOf (outputID));
    readout.watch (buttons[4], textOf (bypassID));

    addChildComponent (readout);
}

bool PluginEditor::isWaitingForArt() const
{
    return isArtPending() || ! isTextShown();
}

bool PluginEditor::isTextShown() const
{
    return menuBox.isShowingText() && kestrel::gui_utils::Fonts::isLoaded();
}

bool PluginEditor::isArtPending() const
{
    const auto waits = [] (const auto& control) { return control.isWaitingForArt(); };
    return background.isWaiting() || std::any_of (mainSliders.begin(), mainSliders.end(), waits)
           || std::any_of (ioSliders.begin(), ioSliders.end(), waits);
}

void PluginEditor::paint (juce::Graphics& g)
{
    painted = true;
    g.fillAll (juce::Colour (0xff0c0c0c));

    background.draw (g, kestrel::art::Picture::background, 0, getLocalBounds().toFloat());
}

void PluginEditor::resized()
{
    using namespace hoa::layout;
    const auto w = (double) getWidth(), h = (double) getHeight();
    const auto onWindow = [w, h] (const GridRect& r)
    {
        return juce::Rectangle<int> (juce::roundToInt (w * (r.x / (double) gridWidth)), juce::roundToInt (h * (r.y / (double) gridHeight)),
                                     juce::roundToInt (w * (r.w / (double) gridWidth)), juce::roundToInt (h * (r.h / (double) gridHeight)));
    };
    const auto place = [&onWindow] (juce::Component& c, const GridRect& r) { c.setBounds (onWindow (r)); };

    for (size_t i = 0; i < mainSliders.size(); ++i)
        place (mainSliders[i], knobs[i].grid);
    for (size_t i = 0; i < ioSliders.size(); ++i)
        place (ioSliders[i], faders[i].grid);

    place (inputMeter, hoa::layout::inputMeter);
    place (outputMeter, hoa::layout::outputMeter);
    outputMeter.setBarWidth (7.75f);

    for (size_t i = 0; i < buttons.size(); ++i)
        place (buttons[i], hoa::layout::buttons[i]);

    place (menuBox, hoa::layout::presetBar);

    for (size_t i = 0; i < mainSliders.size(); ++i)
        readout.setLabelArea (mainSliders[i], onWindow (knobLabels[i]));
    for (size_t i = 0; i < ioSliders.size(); ++i)
        readout.setLabelArea (ioSliders[i], onWindow (faderLabels[i]));
    readout.setLabelArea (buttons[4], onWindow (bypassLabel));
}

void PluginEditor::timerCallback()
{
    inputMeter.setLevel (audioProcessor.inputMeterLevel.load());
    outputMeter.setLevel (audioProcessor.outputMeterLevel.load());
    // Automation and presets move values under the mouse too; repaints only on a change.
    readout.refresh();
    menuBox.followRestoredState();

    // Text waits for the window's first whole paint, then one tick more: the first font
    // made in a process takes a while, and a host runs our waiting messages in one go,
    // so made beside the paint it would stall the host as long as both.
    if (! isTextShown())
    {
        if (textDue)
        {
            kestrel::gui_utils::Fonts::fonts();
            menuBox.showText();
        }
        textDue = painted && ! isArtPending();
    }

    // Last: handling them may end with this editor gone (a quit, a host closing it).
    hoa::gui::deliverEventsReadAhead();
}
