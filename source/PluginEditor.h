// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PluginProcessor.h"
#include "gui/MenuBox.h"
#include "widgets/FilmStripControls.h"
#include "widgets/LevelMeter.h"
#include "widgets/ValueReadout.h"

#include <array>
#include <vector>

// The plug-in's window: the background picture with five film-strip knobs, the input and
// output faders, two level meters, the preset bar with its four buttons and the bypass
// toggle, laid out in proportion on the background's design grid (common/EditorLayout.h).
class PluginEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void setScaleFactor (float newScale) override;

    // Children, for the host's accessibility and for tests.
    kestrel::gui::widgets::BaseKnob& knob (int index) { return mainSliders[(size_t) index]; }
    kestrel::gui::widgets::Fader& fader (int index) { return ioSliders[(size_t) index]; }
    kestrel::gui::widgets::LevelMeter& meter (bool output) { return output ? outputMeter : inputMeter; }
    juce::ImageButton& button (int index) { return buttons[(size_t) index]; }
    hoa::gui::MenuBox& presetBar() { return menuBox; }
    kestrel::gui::widgets::ValueReadout& valueReadout() { return readout; }
    juce::TooltipWindow& tooltipWindow() { return tooltips; }
    // Whether the background or a control waits for its picture to be decoded (it is
    // drawn once it arrives), or its text for its fonts (see timerCallback).
    bool isWaitingForArt() const;

private:
    // Asks for every picture the window shows now, at the density it will likely paint at,
    // so that its first paint finds them decoded or on their way.
    void prefetchArt();
    bool isArtPending() const;
    bool isTextShown() const;
    void timerCallback() override;
    void initMainSliders();
    void initButtons();
    void initIOSliders();
    void initReadout();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Vertical drag, no text box, its film strip, attached to its parameter.
    template <typename FilmStripSlider>
    void initSlider (FilmStripSlider&, int filmStrip, const juce::String& parameterID, std::unique_ptr<SliderAttachment>&);

    PluginProcessor& audioProcessor;
    kestrel::Images images;
    // The background, decoded off the message thread at the size shown.
    kestrel::art::View background { *this };
    std::array<kestrel::gui::widgets::BaseKnob, 5> mainSliders;
    std::array<kestrel::gui::widgets::Fader, 2> ioSliders;
    std::array<std::unique_ptr<SliderAttachment>, 5> mainSliderAttachments;
    std::array<std::unique_ptr<SliderAttachment>, 2> ioSliderAttachments;
    kestrel::gui::widgets::LevelMeter inputMeter, outputMeter;
    std::array<juce::ImageButton, 5> buttons;
    std::vector<juce::Image> buttonImages;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    hoa::gui::MenuBox menuBox;
    kestrel::gui::widgets::ValueReadout readout;
    // A child of the window, above everything, as hosts' embedded editors need.
    kestrel::gui::widgets::Tooltips tooltips { 600 };
    std::vector<kestrel::art::Key> prefetched;
    bool painted = false, textDue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
