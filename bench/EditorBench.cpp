// SPDX-License-Identifier: GPL-3.0-or-later
// torka_editor_bench: opens TORKA's editor in a host process the way a DAW does (the
// built VST3 or LV2 loaded through JUCE's hosting classes, the host's scale passed with
// setScaleFactor, which reaches the plug-in as a VST3 content scale or LV2
// ui:scaleFactor) and prints what the window costs: time to first paint and until every
// picture is shown, the longest stall of the message thread while it opens, the memory
// it adds, idle CPU with the window open and no audio, and the memory after closing;
// then the same figures for the host's generic controls, the baseline.
// Needs a display (tests/support/with-xvfb.sh gives it one).
//
//   torka_editor_bench BUNDLE [SCALE]

#include "PluginHosting.h"
#include "QuietXErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double rssMB (const char* field = "VmRSS:")
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (std::strlen (field))) / 1024.0;
    return 0;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1.0e6;
}

void runLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// How long the message thread takes to deliver a message posted from another thread,
// one at a time: the longest wait is the longest stall.
class StallWatch
{
public:
    StallWatch()
        : thread ([this]
                  {
                      while (! stopping)
                      {
                          auto delivered = std::make_shared<std::atomic<bool>> (false);
                          const auto posted = nowMs();
                          juce::MessageManager::callAsync ([delivered] { *delivered = true; });
                          while (! *delivered && ! stopping)
                              std::this_thread::sleep_for (std::chrono::microseconds (200));
                          const auto waited = nowMs() - posted;
                          if (measuring && waited > longest)
                          {
                              longest = waited;
                              longestEnded = nowMs();
                          }
                          if (measuring && waited > 5.0)
                          {
                              const std::lock_guard<std::mutex> hold (mutex);
                              stalls.push_back ({ waited, nowMs() });
                          }
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      }
                  })
    {
    }

    ~StallWatch() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Every stall over 5 ms, as its length and when it ended: which of them is the longest
    // varies from run to run.
    std::string over5ms (double since)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        std::string text;
        for (const auto& [length, ended] : stalls)
            text += juce::String::formatted ("%s%.1f (%.0f)", text.empty() ? "" : ", ", length, ended - since).toStdString();
        return text.empty() ? "none" : text;
    }

    std::atomic<bool> measuring { false };
    std::atomic<double> longest { 0 }, longestEnded { 0 };

private:
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::vector<std::pair<double, double>> stalls;
    std::thread thread;
};

// Samples a few pixels of the window through a connection of its own, every 2 ms: a
// point of the background and the middle of each control, as they are on screen.
class ScreenWatch
{
public:
    struct Sample
    {
        double time;
        std::vector<unsigned long> pixels;
    };

    explicit ScreenWatch (std::vector<juce::Point<int>> where) : points (std::move (where)) {}

    ~ScreenWatch() { finish(); }

    void start (unsigned long w)
    {
        window = w;
        thread = std::thread ([this]
                              {
                                  auto* display = XOpenDisplay (nullptr);
                                  if (display == nullptr)
                                      return;
                                  while (! stop)
                                  {
                                      Sample s { nowMs(), {} };
                                      for (const auto& p : points)
                                      {
                                          auto* image = XGetImage (display, (Window) window, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
                                          s.pixels.push_back (image != nullptr ? XGetPixel (image, 0, 0) & 0xffffff : ~0ul);
                                          if (image != nullptr)
                                              XDestroyImage (image);
                                      }
                                      {
                                          const std::lock_guard<std::mutex> l (lock);
                                          samples.push_back (std::move (s));
                                      }
                                      std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                  }
                                  XCloseDisplay (display);
                              });
    }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::vector<Sample> taken()
    {
        const std::lock_guard<std::mutex> l (lock);
        return samples;
    }

private:
    std::vector<juce::Point<int>> points;
    unsigned long window = 0;
    std::atomic<bool> stop { false };
    std::thread thread;
    std::mutex lock;
    std::vector<Sample> samples;
};

// The host's window around the plug-in's editor, following its size.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        // Opaque, as hosts' windows are: a see-through one gets a 32-bit visual, which the
        // X server draws through an off-screen copy of its own.
        setOpaque (true);
        addAndMakeVisible (editor);
        childBoundsChanged (&editor);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component*) override
    {
        const auto b = editor.getBoundsInParent();
        setSize (b.getWidth(), b.getHeight());
    }

private:
    juce::AudioProcessorEditor& editor;
};

// Scales the editor as the host's setting asks and shows it in a window of the host's.
std::unique_ptr<HostWindow> showInWindow (juce::AudioProcessorEditor& editor, float scale)
{
    if (scale != 1.0f)
        editor.setScaleFactor (scale);
    auto window = std::make_unique<HostWindow> (editor);
    window->addToDesktop (0);
    window->setVisible (true);
    return window;
}

// A desktop's screen has long been drawn on when a plug-in opens. A fresh Xvfb's is
// untouched memory, and its first drawing there costs the server some 20 ms of page
// faults, which the first window to appear would wait for: cover the screen once first.
void drawOverTheScreen()
{
    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } cover;
    cover.setOpaque (true);
    cover.setBounds (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
    cover.addToDesktop (0);
    cover.setVisible (true);
    runLoop (300);
}

// The process's CPU use while the message loop runs for a while, in % of a core.
double idleCpuPercent (int milliseconds)
{
    const auto cpuStart = cpuSeconds();
    const auto start = nowMs();
    runLoop (milliseconds);
    return 100.0 * (cpuSeconds() - cpuStart) / ((nowMs() - start) / 1000.0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: torka_editor_bench BUNDLE [SCALE]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    torka::ignoreXErrors();
    XInitThreads();

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto scale = argc > 2 ? (float) std::atof (argv[2]) : 1.0f;

    auto loaded = torka::host::loadPlugin (bundle, 48000.0, 512);
    if (loaded.instance == nullptr)
    {
        std::cerr << "cannot load " << bundle.getFullPathName() << ": " << loaded.error << "\n";
        return 1;
    }
    auto& plugin = *loaded.instance;
    torka::host::prepareAndSettle (plugin, 48000.0, 512);
    drawOverTheScreen();
    runLoop (1000);
    const auto before = rssMB();

    // Where to look, in the window's pixels: a point of bare background and the
    // middle of each control (the editor's layout at 793 x 520).
    std::vector<juce::Point<int>> points;
    for (const auto& p : { juce::Point<int> (396, 505), juce::Point<int> (187, 387), juce::Point<int> (605, 387), juce::Point<int> (201, 164),
                           juce::Point<int> (591, 164), juce::Point<int> (395, 287), juce::Point<int> (56, 273), juce::Point<int> (734, 276) })
        points.push_back ((p.toFloat() * scale).roundToInt());
    ScreenWatch screen (points);
    StallWatch stalls;
    runLoop (50);

    stalls.measuring = true;
    const auto opened = nowMs();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    const auto constructed = nowMs();
    if (editor == nullptr)
    {
        std::cerr << "the plug-in has no editor\n";
        return 1;
    }
    if (scale != 1.0f)
        editor->setScaleFactor (scale);
    const auto scaled = nowMs();

    auto window = std::make_unique<HostWindow> (*editor);
    window->addToDesktop (0);
    window->setVisible (true);
    const auto shown = nowMs();
    screen.start ((unsigned long) (juce::pointer_sized_uint) window->getWindowHandle());

    runLoop (3000);
    stalls.measuring = false;
    screen.finish();
    const auto open = rssMB();
    const auto peak = rssMB ("VmHWM:");
    const auto size = window->getPeer() != nullptr ? window->getPeer()->getBounds() : juce::Rectangle<int>();

    // First paint: the first sample in which any point shows the editor (its fill or
    // its final picture). Everything shown: from when every point holds its final picture.
    const auto samples = screen.taken();
    double firstPaint = -1, allShown = -1;
    if (! samples.empty())
    {
        const auto& last = samples.back().pixels;
        for (const auto& s : samples)
        {
            bool any = false;
            for (size_t i = 0; i < s.pixels.size(); ++i)
                any = any || s.pixels[i] == 0x0c0c0c || s.pixels[i] == last[i];
            if (any && s.pixels[0] != ~0ul)
            {
                firstPaint = s.time - opened;
                break;
            }
        }
        for (auto it = samples.rbegin(); it != samples.rend() && it->pixels == last; ++it)
            allShown = it->time - opened;
    }

    stalls.stop();

    // Idle: the window open, no audio.
    const auto idle = idleCpuPercent (5000);

    // A second instance's editor beside the first: it shares the decoded pictures.
    auto second = torka::host::loadPlugin (bundle, 48000.0, 512);
    double secondConstructed = -1, secondStall = -1, secondAdded = -1;
    if (second.instance != nullptr)
    {
        torka::host::prepareAndSettle (*second.instance, 48000.0, 512);
        runLoop (1000);
        const auto beforeSecond = rssMB();
        StallWatch secondStalls;
        runLoop (50);
        secondStalls.measuring = true;
        const auto start = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second.instance->createEditorIfNeeded());
        secondConstructed = nowMs() - start;
        if (secondEditor != nullptr)
        {
            auto secondWindow = showInWindow (*secondEditor, scale);
            runLoop (3000);
            secondStalls.measuring = false;
            secondStall = secondStalls.longest.load();
            secondAdded = rssMB() - beforeSecond;
            secondWindow.reset();
        }
        secondEditor.reset();
        second.instance.reset();
    }

    window.reset();
    editor.reset();
    runLoop (7000); // past the pictures' release delay
    const auto closed = rssMB();

    // Opened and closed again, three times: what stays after the first time is the
    // process's own (JUCE's desktop, fonts, the X connection), not the editor's.
    std::vector<double> cycles;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        editor.reset (plugin.createEditorIfNeeded());
        window = showInWindow (*editor, scale);
        runLoop (3000);
        window.reset();
        editor.reset();
        runLoop (7000);
        cycles.push_back (rssMB() - before);
    }
    // What of that the allocator merely keeps for later.
    malloc_trim (0);
    const auto trimmed = rssMB();

    // The baseline: the same host showing its generic controls for the same plug-in,
    // measured the same way (the DSP idles in both).
    double genericStall = -1, genericIdle = -1, genericAdded = -1;
    {
        const auto beforeGeneric = rssMB();
        StallWatch genericStalls;
        runLoop (50);
        genericStalls.measuring = true;
        auto generic = std::make_unique<juce::GenericAudioProcessorEditor> (plugin);
        auto genericWindow = showInWindow (*generic, scale);
        runLoop (3000);
        genericStalls.measuring = false;
        genericStall = genericStalls.longest.load();
        genericStalls.stop();
        genericAdded = rssMB() - beforeGeneric;
        genericIdle = idleCpuPercent (5000);
        genericWindow.reset();
        generic.reset();
    }

    std::printf ("format %s, scale %.2f, window %d x %d\n", torka::host::toString (loaded.format).toRawUTF8(), scale, size.getWidth(), size.getHeight());
    std::printf ("editor constructed in     %8.1f ms, scaled in %.1f ms, window shown in %.1f ms\n", constructed - opened,
                 scaled - constructed, shown - scaled);
    std::printf ("time to first paint       %8.1f ms\n", firstPaint);
    std::printf ("time until all art shown  %8.1f ms\n", allShown);
    std::printf ("longest message stall     %8.1f ms (ended %.0f ms after opening)\n", stalls.longest.load(), stalls.longestEnded - opened);
    std::printf ("stalls over 5 ms, ms (ended, ms after opening): %s\n", stalls.over5ms (opened).c_str());
    std::printf ("host RSS before opening   %8.1f MB\n", before);
    std::printf ("added by the open editor  %8.1f MB (peak %+.1f MB)\n", open - before, peak - before);
    std::printf ("idle CPU, window open     %8.2f %% of a core\n", idle);
    std::printf ("the host's generic controls instead: longest stall %.1f ms, adds %.1f MB, idle CPU %.2f %% of a core "
                 "(TORKA's editor %+.2f %%)\n", genericStall, genericAdded, genericIdle, idle - genericIdle);
    std::printf ("a second instance's editor: constructed in %.1f ms, longest stall %.1f ms, adds %.1f MB\n", secondConstructed,
                 secondStall, secondAdded);
    std::printf ("after closing             %8.1f MB (%+.1f MB)\n", closed, closed - before);
    std::printf ("after opening and closing 3 times more: %+.1f, %+.1f, %+.1f MB (%+.1f MB once the heap is trimmed)\n", cycles[0], cycles[1],
                 cycles[2], trimmed - before);
    return 0;
}
