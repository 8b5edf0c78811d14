// torka: TORKA on the command line, running the same processor that hosts run.

#include "Arguments.h"
#include "AtomicFile.h"
#include "AudioFiles.h"
#include "Batch.h"
#include "Interruption.h"
#include "Parallel.h"
#include "Plot.h"
#include "Report.h"
#include "SignalGenerators.h"
#include "common/ParameterTable.h"

#include <cmath>
#include <iostream>

namespace
{
using namespace torka;
using namespace torka::cli;

const juce::String overview =
    "usage:\n"
    "  torka render IN OUT [options]              Renders one file through TORKA.\n"
    "  torka render IN... --out-dir DIR [options] Renders many files (or folders), several at a time.\n"
    "  torka plot OUT.png [options]               Draws what a preset or setting does to a sine.\n"
    "  torka presets                              Lists the preset names --preset takes.\n"
    "  torka info [--rate HZ]                     Lists the parameters and the latency.\n"
    "  torka demo-signal OUT [options]            Writes a short stereo demo to render.\n"
    "  torka --help, torka help COMMAND, torka COMMAND --help\n"
    "                                             This text, or one command's options.\n"
    "  torka --version                            The version.\n";

const char* const settingsHelp =
    "  --preset NAME|FILE.xml  a preset as `torka presets` lists it, or a preset file\n"
    "  --set ID=VALUE          a parameter (its ID or name, see `torka info`) at a real\n"
    "                          value, after the preset; repeatable\n";

const juce::String renderHelp = juce::String (
    "usage: torka render IN OUT [options]\n"
    "       torka render IN... --out-dir DIR [--suffix TEXT] [--jobs N] [--recursive] [options]\n"
    "\n"
    "Renders IN (WAV, AIFF or FLAC; mono or stereo) through TORKA into OUT (.wav, .aif,\n"
    ".aiff or .flac), at IN's sample rate and bit depth, aligned with IN and exactly as\n"
    "long. The output is written whole or not at all, and never over an input. A WAV or\n"
    "AIFF file cut short (its header promises more than it holds) is rendered as far as\n"
    "it goes, with a warning.\n"
    "\n")
    + settingsHelp +
    "  --bypass                the plug-in's bypass: the input, sample for sample\n"
    "  --block N               samples per block, 1 to 65536 (default 512)\n"
    "  --bits N                8, 16, 24 or 32 (32: floating-point WAV); default: as IN\n"
    "\n"
    "Many files, with the same settings:\n"
    "  --out-dir DIR           renders every IN into DIR, keeping its name and format; an\n"
    "                          IN may be a folder: its .wav, .aif, .aiff and .flac files\n"
    "  --recursive             also the files in a folder's subfolders, into the same\n"
    "                          subfolders of DIR\n"
    "  --suffix TEXT           added to every output's name (mix.wav -> mixTEXT.wav)\n"
    "  --jobs N                files rendered at once (default: one per core)\n"
    "A file that fails is reported and skipped; the others are rendered.\n"
    "\n"
    "Exit status: 0 done, 1 something failed, 2 a mistake on the command line,\n"
    "130 or 143 stopped by Ctrl-C or SIGTERM (nothing half-written is left).\n";

const juce::String plotHelp = juce::String (
    "usage: torka plot OUT.png [--preset NAME|FILE.xml] [--set ID=VALUE ...] [--rate HZ] [--csv OUT.csv]\n"
    "\n"
    "Measures TORKA's processor offline with sines and draws what the setting does: the\n"
    "static curve (output against input level of a 1 kHz sine, -60 to +6 dBFS), the\n"
    "harmonics 2 to 10 of a 1 kHz sine at -12 and -3 dBFS with their THD, and the\n"
    "frequency response at -40 dBFS from 20 Hz to 20 kHz.\n"
    "\n")
    + settingsHelp +
    "  --rate HZ               the sample rate to measure at, 22050 to 384000 (default 48000)\n"
    "  --csv OUT.csv           also writes the numbers; its first line naming THD ends with\n"
    "                          the THD in percent at -12 dBFS\n";

const juce::String presetsHelp =
    "usage: torka presets\n"
    "\n"
    "Lists the presets as the plug-in's preset bar does: INIT, the factory presets, and\n"
    "the user presets in the preset folder.\n";

const juce::String infoHelp =
    "usage: torka info [--rate HZ]\n"
    "\n"
    "Lists the parameters (ID, name, range, default) that --set takes, and the latency at\n"
    "a sample rate (default 48000 Hz).\n";

const juce::String demoHelp =
    "usage: torka demo-signal OUT [--seconds S] [--rate HZ]\n"
    "\n"
    "Writes a stereo demo (drums, bass and a pad, about -7 dBFS at the peaks) to render:\n"
    "24-bit, 8 seconds (up to 600) at 48000 Hz unless told otherwise.\n";

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "torka: " << message << "\n";
    return code;
}

int usage (const juce::String& message, const juce::String& help)
{
    std::cerr << "torka: " << message << "\n\n" << help;
    return 2;
}

bool wantsHelp (const juce::StringArray& args)
{
    return args.contains ("--help") || args.contains ("-h");
}

int printHelp (const juce::String& help)
{
    std::cout << help;
    return 0;
}

// The path to show for a file: relative to the working folder when inside it.
juce::String shown (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

void printNotes (const RenderSummary& summary)
{
    for (const auto& note : summary.notes)
        std::cerr << "torka: note: " << note << "\n";
    if (summary.outputPeak > 1.0f && ! summary.floatingPoint)
        std::cerr << "torka: note: the output peaks above 0 dBFS and was clipped in the file; lower the Output\n";
}

// Options shared by render and plot: --preset and --set. Returns true when args[i] was one.
bool readSettingOption (const juce::StringArray& args, int& i, SettingsRequest& request, juce::String& error)
{
    const auto& a = args[i];
    const auto value = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };

    if (a == "--preset")
    {
        request.preset = value();
        if (request.preset.isEmpty())
            error = "--preset needs a name or a file";
        return true;
    }
    if (a == "--set")
    {
        const auto setting = value();
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        if (! setting.containsChar ('=') || id.isEmpty())
            error = "--set needs ID=VALUE, not \"" + setting + "\"";
        else
            request.settings.emplace_back (id, setting.fromFirstOccurrenceOf ("=", false, false));
        return true;
    }
    return false;
}

int interrupted()
{
    std::cerr << "torka: stopped; nothing half-written is left\n";
    return juce::jmax (1, interruption::exitStatus());
}

int renderOne (const RenderOptions& options, const juce::String& outputName)
{
    ProgressBar bar;
    auto fileOptions = options;
    AudioInputFile input;
    if (bar.isShown() && input.open (options.input).isEmpty() && input.getNumSamples() > 0)
        fileOptions.progress = [&bar, total = input.getNumSamples()] (juce::int64 samples) { bar.show ((double) samples / (double) total); };

    RenderSummary summary;
    const auto error = render (fileOptions, summary);
    bar.clear();
    if (interruption::requested())
        return interrupted();
    if (error.isNotEmpty())
        return fail (error);

    std::cout << summaryLine (outputName, summary) << "\n";
    printNotes (summary);
    return 0;
}

int renderMany (const RenderOptions& options, const BatchRequest& request, int jobs)
{
    std::vector<BatchItem> items;
    if (auto error = planBatch (request, items); error.isNotEmpty())
        return fail (error);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    int failed = 0;
    for (const auto& item : items)
        if (item.error.isNotEmpty())
        {
            std::cerr << "torka: " << shown (item.input) << ": " << item.error << " (skipped)\n";
            ++failed;
        }

    ProgressBar bar;
    int rendered = 0;
    double audioSeconds = 0.0;
    BatchCallbacks callbacks;
    callbacks.finished = [&] (const BatchItem& item)
    {
        bar.clear();
        if (interruption::requested())
            return;
        if (item.error.isNotEmpty())
        {
            std::cerr << "torka: " << shown (item.input) << ": " << item.error << "\n";
            ++failed;
            return;
        }
        std::cout << summaryLine (shown (item.output), item.summary) << "\n" << std::flush;
        printNotes (item.summary);
        ++rendered;
        audioSeconds += (double) item.summary.numSamples / item.summary.sampleRate;
    };
    callbacks.progress = [&] (juce::int64 done, juce::int64 total, int filesDone, int filesTotal)
    {
        if (filesDone < filesTotal && ! interruption::requested())
            bar.show (total > 0 ? (double) done / (double) total : 0.0, juce::String (filesDone) + "/" + juce::String (filesTotal) + " files");
    };
    runBatch (items, options, jobs, callbacks);
    bar.clear();

    if (interruption::requested())
        return interrupted();

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << items.size() << (items.size() == 1 ? " file: " : " files: ") << rendered << " rendered, " << failed << " failed"
              << " | " << juce::String (audioSeconds, 2) << " s of audio in " << juce::String (seconds, 2) << " s, "
              << juce::String (seconds > 0.0 ? audioSeconds / seconds : 0.0, 1) << "x real time with "
              << juce::jmin (jobs, juce::jmax (1, (int) items.size())) << (jobs == 1 ? " job" : " jobs") << "\n";
    return failed > 0 ? 1 : 0;
}

int render (const juce::StringArray& args)
{
    RenderOptions options;
    SettingsRequest settings;
    BatchRequest batch;
    juce::StringArray files, batchOnly;
    auto jobs = defaultThreads();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto value = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        juce::String error;

        if (readSettingOption (args, i, settings, error))
        {
            if (error.isNotEmpty())
                return usage (error, renderHelp);
        }
        else if (a == "--bypass")
        {
            settings.bypass = true;
        }
        else if (a == "--block")
        {
            const auto block = arguments::wholeNumber (value(), 1, 65536);
            if (! block.has_value())
                return usage ("--block needs a whole number of samples, 1 to 65536", renderHelp);
            options.blockSize = *block;
        }
        else if (a == "--bits")
        {
            const auto bits = arguments::wholeNumber (value(), 8, 32);
            if (! bits.has_value() || *bits % 8 != 0)
                return usage ("--bits needs 8, 16, 24 or 32", renderHelp);
            options.bitsPerSample = *bits;
        }
        else if (a == "--out-dir")
        {
            const auto dir = value();
            if (dir.isEmpty())
                return usage ("--out-dir needs a folder", renderHelp);
            batch.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (dir);
        }
        else if (a == "--suffix")
        {
            batch.suffix = value();
            if (batch.suffix.containsAnyOf ("/\\") || batch.suffix.isEmpty())
                return usage ("--suffix needs text without a / (added to file names)", renderHelp);
            batchOnly.add (a);
        }
        else if (a == "--jobs")
        {
            const auto n = arguments::wholeNumber (value(), 1, 1024);
            if (! n.has_value())
                return usage ("--jobs needs a whole number, 1 to 1024", renderHelp);
            jobs = *n;
            batchOnly.add (a);
        }
        else if (a == "--recursive")
        {
            batch.recursive = true;
            batchOnly.add (a);
        }
        else if (a.startsWith ("--"))
        {
            return usage ("unknown option " + a, renderHelp);
        }
        else
        {
            files.add (a);
        }
    }

    const auto isBatch = batch.outDir != juce::File();
    if (! isBatch && ! batchOnly.isEmpty())
        return usage (batchOnly[0] + " works with --out-dir DIR only", renderHelp);
    if (isBatch && files.isEmpty())
        return usage ("render --out-dir needs at least one input file or folder", renderHelp);
    if (! isBatch && files.size() != 2)
        return usage ("render needs an input file and an output file (or inputs and --out-dir DIR)", renderHelp);

    // Everything that can be checked is checked before any work.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! isBatch)
    {
        options.input = cwd.getChildFile (files[0]);
        options.output = cwd.getChildFile (files[1]);
        if (! options.input.existsAsFile())
            return fail ("no input file " + options.input.getFullPathName());
        if (auto error = checkOutput (options.input, options.output); error.isNotEmpty())
            return fail (error);
        if (options.bitsPerSample > 0)
        {
            int bits = 0;
            juce::String note;
            if (auto error = chooseDepth (*formatForFile (options.output), options.bitsPerSample, 0, bits, note); error.isNotEmpty())
                return fail (error);
        }
    }
    if (auto error = resolveSettings (settings, options.parameters); error.isNotEmpty())
        return fail (error);

    if (! isBatch)
        return renderOne (options, files[1]);

    batch.inputs = files;
    return renderMany (options, batch, jobs);
}

int plot (const juce::StringArray& args)
{
    SettingsRequest settings;
    double rate = 48000.0;
    juce::String out, csv;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        juce::String error;
        if (readSettingOption (args, i, settings, error))
        {
            if (error.isNotEmpty())
                return usage (error, plotHelp);
        }
        else if (a == "--rate")
        {
            const auto r = i + 1 < args.size() ? arguments::positive (args[++i]) : std::nullopt;
            if (! r.has_value() || *r < 22050.0 || *r > 384000.0)
                return usage ("--rate needs a sample rate from 22050 to 384000 Hz", plotHelp);
            rate = *r;
        }
        else if (a == "--csv")
        {
            csv = i + 1 < args.size() ? args[++i] : juce::String();
            if (csv.isEmpty())
                return usage ("--csv needs a file name", plotHelp);
        }
        else if (a.startsWith ("--") || out.isNotEmpty())
        {
            return usage (a.startsWith ("--") ? "unknown option " + a : "plot takes one picture file, not " + a, plotHelp);
        }
        else
        {
            out = a;
        }
    }
    if (out.isEmpty())
        return usage ("plot needs a picture file to write (OUT.png)", plotHelp);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto picture = cwd.getChildFile (out);
    const auto table = csv.isNotEmpty() ? cwd.getChildFile (csv) : juce::File();
    if (! picture.hasFileExtension ("png"))
        return fail ("the picture must be a .png file, not " + picture.getFileName());
    for (const auto& file : { picture, table })
        if (file != juce::File() && ! file.getParentDirectory().isDirectory())
            return fail ("no folder " + file.getParentDirectory().getFullPathName());

    ParameterValues values;
    if (auto error = resolveSettings (settings, values); error.isNotEmpty())
        return fail (error);

    Measurements measurements;
    if (! measure (values, rate, defaultThreads(), measurements))
        return interrupted();

    const auto title = plotTitle (values);
    const auto image = drawPlot (measurements, title);
    if (auto error = writeWhole (picture, [&] (juce::OutputStream& stream) { return juce::PNGImageFormat().writeImageToStream (image, stream); });
        error.isNotEmpty())
        return fail (error);
    if (table != juce::File())
    {
        const auto text = plotCsv (measurements, values, title);
        if (auto error = writeWhole (table, [&] (juce::OutputStream& stream) { return stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
            error.isNotEmpty())
            return fail (error);
    }

    std::cout << out << ": " << title.heading << " | THD " << juce::String (measurements.spectra[0].thdPercent, 4) << " % at -12 dBFS, "
              << juce::String (measurements.spectra[1].thdPercent, 4) << " % at -3 dBFS\n";
    return 0;
}

int presets (const juce::StringArray& args)
{
    if (! args.isEmpty())
        return usage ("presets takes no arguments", presetsHelp);

    const auto listing = listPresets();
    std::cout << "INIT\nFactory\n";
    for (const auto& name : listing.factory)
        std::cout << "  " << name << "\n";
    std::cout << "User (" << listing.userFolder.getFullPathName() << ")\n";
    for (const auto& name : listing.user)
        std::cout << "  " << name << "\n";
    return 0;
}

int info (const juce::StringArray& args)
{
    double rate = 48000.0;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto r = args[i] == "--rate" && i + 1 < args.size() ? arguments::positive (args[++i]) : std::nullopt;
        if (! r.has_value())
            return usage ("info takes only --rate HZ", infoHelp);
        rate = *r;
    }

    PluginProcessor processor;
    std::cout << "TORKA " << JucePlugin_VersionString << " by " << JucePlugin_Manufacturer << "\n\n";
    std::cout << juce::String ("ID").paddedRight (' ', 14) << juce::String ("Name").paddedRight (' ', 8)
              << juce::String ("Range").paddedRight (' ', 16) << juce::String ("Default").paddedRight (' ', 9) << "Unit\n";
    const auto text = [] (std::string_view s) { return juce::String (s.data(), s.size()); };
    for (const auto& row : hoa::parameters::table)
    {
        const auto rangeText = row.isSwitch ? juce::String ("off, on")
                                            : juce::String (row.minimum) + " to " + juce::String (row.maximum);
        // The default as the processor's parameter shows it.
        auto* p = processor.treeState.getParameter (text (row.id));
        std::cout << text (row.id).paddedRight (' ', 14) << text (row.name).paddedRight (' ', 8) << rangeText.paddedRight (' ', 16)
                  << p->getText (p->getDefaultValue(), 16).paddedRight (' ', 9) << text (row.unit) << "\n";
    }

    processor.prepareToPlay (rate, 512);
    const auto latency = processor.getLatencySamples();
    std::cout << "\nLatency at " << juce::String (rate, 0) << " Hz: " << latency << " samples ("
              << juce::String (1000.0 * latency / rate, 3) << " ms)\n";
    return 0;
}

int demoSignal (const juce::StringArray& args)
{
    double seconds = 8.0, rate = 48000.0;
    juce::String out;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto next = [&] { return i + 1 < args.size() ? arguments::positive (args[++i]) : std::nullopt; };
        if (args[i] == "--seconds")
        {
            const auto s = next();
            if (! s.has_value() || *s > 600.0)
                return usage ("--seconds needs a length up to 600", demoHelp);
            seconds = *s;
        }
        else if (args[i] == "--rate")
        {
            const auto r = next();
            if (! r.has_value())
                return usage ("--rate needs a sample rate in Hz", demoHelp);
            rate = *r;
        }
        else if (! args[i].startsWith ("--") && out.isEmpty())
        {
            out = args[i];
        }
        else
        {
            return usage ("demo-signal takes OUT, --seconds S (up to 600) and --rate HZ", demoHelp);
        }
    }
    if (out.isEmpty())
        return usage ("demo-signal needs an output file", demoHelp);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    if (const auto error = writeAudioFile (file, torka::signals::demoMix (rate, seconds), rate, 24); error.isNotEmpty())
        return fail (error);

    std::cout << out << ": " << juce::String (seconds, 2) << " s of stereo demo at " << juce::String (rate, 0) << " Hz\n";
    return 0;
}

struct Command
{
    const char* name;
    int (*run) (const juce::StringArray& args);
    const juce::String& help;
};

const Command commands[] = {
    { "render", render, renderHelp },
    { "plot", plot, plotHelp },
    { "presets", presets, presetsHelp },
    { "info", info, infoHelp },
    { "demo-signal", demoSignal, demoHelp },
};

const Command* findCommand (const juce::String& name)
{
    for (const auto& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// `torka help [COMMAND]`.
int help (const juce::StringArray& args)
{
    if (args.isEmpty())
        return printHelp (overview);
    if (const auto* command = findCommand (args[0]))
        return printHelp (command->help);
    return usage ("no command called " + args[0], overview);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    interruption::install();

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    if (const auto* c = findCommand (command))
        return wantsHelp (args) ? printHelp (c->help) : c->run (args);
    if (command == "--version" || command == "-V" || command == "version")
    {
        std::cout << "torka " << JucePlugin_VersionString << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help")
        return help (args);
    return usage (command.isEmpty() ? juce::String ("no command") : "unknown command " + command, overview);
}
