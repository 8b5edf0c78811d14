// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <map>
#include <set>

namespace
{
using namespace torka;
using namespace torka::cli;

// Printed in two ways: on standard output with status 0 when help is asked for, and on standard
// error with status 2 when no command is given. The exit codes described here are made in main(),
// fail() and interrupted(), so a change there needs one here.
const juce::String overview =
    "usage:\n"
    "  torka render IN OUT [options]              Renders one file through TORKA.\n"
    "  torka render IN... --out-dir DIR [options] Renders many files (or folders), several at a time.\n"
    "  torka plot OUT.png [options]               Draws what a preset or setting does to a sine.\n"
    "  torka presets                              Lists the preset names --preset takes.\n"
    "  torka info [--rate HZ]                     Lists the parameters and the latency.\n"
    "  torka demo-signal OUT [options]            Writes a short stereo demo to render.\n"
    "  torka manifest merge MANIFEST... [options] Checks and combines batch manifests.\n"
    "  torka --help, torka help COMMAND, torka COMMAND --help\n"
    "                                             This text, or one command's options.\n"
    "  torka --version                            The version.\n"
    "\n"
    "Every option takes its value after a space or an equals sign (--block 256 or\n"
    "--block=256); a lone -- ends the options (torka render -- -x.wav out.wav).\n"
    "\n"
    "Exit status: 0 done; 1 a file, format or disk problem; 2 a mistake on the command\n"
    "line (an unknown command, option, parameter or preset name, a missing or extra\n"
    "argument, a value that is not a number or out of range), told in one line; 128 + the\n"
    "signal's number when SIGINT (Ctrl-C), SIGTERM, SIGHUP, SIGQUIT or SIGPIPE stopped it\n"
    "(the first one's, if more came): nothing half-written is left and no existing\n"
    "output is touched. A signal that comes once the output is written whole (while the\n"
    "summary is printed, say, into a closed pipe) leaves it in place: 0, and a note.\n";

// Spliced into the help of render and plot, the two commands that call readSettingOption(), so
// that both describe these options in the same words.
const char* const settingsHelp =
    "  --preset NAME|FILE.xml  a preset as `torka presets` lists it, or a preset file; a\n"
    "                          factory preset's name means the factory one, user:NAME\n"
    "                          a preset of yours (one named like a factory one too)\n"
    "  --set ID=VALUE          a parameter (its ID, name or LV2 port symbol, see `torka\n"
    "                          info`) at a real value, after the preset; repeatable\n";

// The first part is made a juce::String because settingsHelp is a plain pointer: a literal cannot
// be joined to it with +, while a String can.
const juce::String renderHelp = juce::String (
    "usage: torka render IN OUT [options]\n"
    "       torka render IN... --out-dir DIR [--suffix TEXT] [--jobs N] [--recursive] [options]\n"
    "\n"
    "Renders IN (WAV, AIFF or FLAC; mono or stereo) through TORKA into OUT (.wav, .aif,\n"
    ".aiff or .flac), at IN's sample rate and bit depth, aligned with IN and exactly as\n"
    "long. The output is written whole or not at all, and never over an input.\n"
    "IN's format is judged by its content, not its name; when they disagree torka says\n"
    "so, and an OUT with IN's extension is written in IN's real format under that name.\n"
    "A file cut short (its header or STREAMINFO promises more than it holds) is rendered\n"
    "as far as it goes, with a warning naming both lengths; a file without one whole\n"
    "sample frame is an error. A FLAC file damaged inside (frames that do not decode,\n"
    "with audio after them, or audio that fails its MD5 signature) is refused, naming\n"
    "where: its audio would come out shifted or with made-up silence.\n"
    "\n")
    + settingsHelp +
    "  --bypass                copies IN's samples to OUT unchanged, as the plug-in's\n"
    "                          bypass passes them (bit for bit at the same depth, 32-bit\n"
    "                          integers included)\n"
    "  --block N               samples per block, 1 to 65536 (default 512)\n"
    "  --bits N                8, 16, 24 or 32 (32: floating-point WAV); default: as IN\n"
    "                          (a 32-bit integer WAV gives a 32-bit integer WAV)\n"
    "\n"
    "Many files, with the same settings:\n"
    "  --out-dir DIR           renders every IN into DIR, keeping its name and format; an\n"
    "                          IN may be a folder: its .wav, .aif, .aiff and .flac files\n"
    "  --recursive             also the files in a folder's subfolders, into the same\n"
    "                          subfolders of DIR\n"
    "  --suffix TEXT           added to every output's name (mix.wav -> mixTEXT.wav); a\n"
    "                          folder rendered into itself leaves out, and names, the\n"
    "                          files already ending in TEXT (an earlier run's outputs)\n"
    "  --jobs N                files rendered at once (default: one per core)\n"
    "A file that fails is reported and skipped; the others are rendered.\n"
    "\n"
    "Libraries on many machines (each file is decided by its key: its path inside the\n"
    "folder named, or its name for a file named on its own):\n"
    "  --shard K/N             renders the K-th of N disjoint parts of the files (K from\n"
    "                          0); N runs with the same arguments cover every file once\n"
    "  --shard auto            K and N from a Slurm job array (SLURM_ARRAY_TASK_ID,\n"
    "                          _COUNT, _MIN) or a Kubernetes Indexed Job\n"
    "                          (JOB_COMPLETION_INDEX, with --shard-count N)\n"
    "  --shard-count N         with --shard auto: N; under Slurm K is then the task's\n"
    "                          ID, so a task submitted again alone keeps its place\n"
    "  --manifest FILE         appends a JSON line per file: input, size and hash,\n"
    "                          settings, output with its hash, frames, rate and depth,\n"
    "                          seconds, version, status (rendered, skipped, failed)\n"
    "  --resume                leaves a file whose output the manifest says was made from\n"
    "                          the same input content and settings, and that still holds\n"
    "  --vary ID=LO:HI         draws the parameter for each file between LO and HI, after\n"
    "                          the preset and --set; repeatable\n"
    "  --seed S                the seed of the draws (default 0): a file draws the same\n"
    "                          values in any shard or run\n"
    "\n"
    "Exit status: 0 done, 1 something failed, 2 a mistake on the command line,\n"
    "128 + the signal's number when stopped by SIGINT (Ctrl-C, 130), SIGTERM (143),\n"
    "SIGHUP (129), SIGQUIT (131) or SIGPIPE (141): nothing half-written is left, and no\n"
    "existing output is touched. A signal once OUT is written whole (as the summary goes\n"
    "into a closed pipe: torka ... | true) leaves OUT in place, with 0 and a note.\n"
    "Every option takes its value after a space or an equals sign (--block 256 or\n"
    "--block=256); a lone -- ends the options, for a file named like -x.wav.\n";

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
    "                          the THD in percent at -12 dBFS; never the picture's own\n"
    "                          file, by any path or link (refused before any work)\n";

const juce::String manifestHelp =
    "usage: torka manifest merge MANIFEST... [--out FILE] [--of IN]... [--recursive]\n"
    "\n"
    "Combines the manifests of a batch's runs (shards, resumed runs) into one line per\n"
    "input, its last rendered line (or else its last line), written to FILE or printed.\n"
    "Reports on standard error inputs rendered more than once, inputs that only failed,\n"
    "and, with --of naming the render's inputs again (files and folders, and\n"
    "--recursive as the render had it), inputs that no manifest covers.\n"
    "\n"
    "Exit status: 0 every input rendered once (or left unchanged), 1 an input missing,\n"
    "failed or rendered twice, or a manifest unreadable; 2 a mistake on the command line.\n";

const juce::String presetsHelp =
    "usage: torka presets\n"
    "\n"
    "Lists the presets as the plug-in's preset bar does: INIT, the factory presets, and\n"
    "the user presets in the preset folder. A user preset named like a factory one is\n"
    "marked (--preset \"user:NAME\" takes it); a file there that cannot be used as a\n"
    "preset (damaged XML, too large) is listed with the reason.\n";

const juce::String infoHelp =
    "usage: torka info [--rate HZ]\n"
    "\n"
    "Lists the parameters (ID, name, range, default) that --set takes, and the latency at\n"
    "a sample rate (default 48000 Hz).\n";

const juce::String demoHelp =
    "usage: torka demo-signal OUT [--seconds S] [--rate HZ]\n"
    "\n"
    "Writes a stereo demo (drums, bass and a pad, about -7 dBFS at the peaks) to render:\n"
    "24-bit, 8 seconds (up to 600) at 48000 Hz (8000 to 384000) unless told otherwise.\n"
    "It is made and written a block at a time: any length takes the same memory.\n";

// Returns 1, the status for a file, format or disk problem, so that a caller can write "return
// fail (...)". It writes to standard error, which keeps standard output for results. A mistake in
// the typed words is thrown as a Mistake instead and ends in 2.
int fail (const juce::String& message)
{
    std::cerr << "torka: " << message << "\n";
    return 1;
}

// A mistake on the command line: the reason, on one line, and where to read more. The
// command exits with 2 before any work.
struct Mistake
{
    // Holds no "torka:" in front and no full stop, since main() adds the words around it: "torka:
    // --set needs ID=VALUE, not "x"; see torka render --help".
    juce::String reason;
};

int printHelp (const juce::String& help)
{
    std::cout << help;
    return 0;
}

// The path to show for a file: relative to the working folder when inside it.
juce::String shown (const juce::File& file)
{
    // The working folder itself is not its own child, so it is shown by its full path.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

// Notes go to standard error, apart from the summary line on standard output, and leave the exit
// status as it is.
void printNotes (const RenderSummary& summary)
{
    for (const auto& note : summary.notes)
        std::cerr << "torka: note: " << note << "\n";
    // A floating-point file can hold samples beyond 1.0, so the note is for integer formats, where
    // such samples have to be clipped.
    if (summary.outputPeak > 1.0f && ! summary.floatingPoint)
        std::cerr << "torka: note: the output peaks above 0 dBFS and was clipped in the file; lower the Output\n";
}

// The words after the command, read as GNU tools read them: options as "--name value" or
// "--name=value", anything else a file, and "--" ending the options (so that a file may
// be called "-x.wav").
class Words
{
public:
    // The index starts before the first word, so next() must be called once before word(), name()
    // or value(). The loops below do so by using next() as their condition.
    explicit Words (const juce::StringArray& args) : words (args) {}

    // Moves to the next word; false after the last.
    bool next()
    {
        ++index;
        // The first "--" is stepped over and later ones are ordinary words. For "-- -x.wav" the
        // index goes from 0 to 1 and "-x.wav" is read as a file; for a "--" at the very end the
        // index reaches size() and the loop stops.
        if (! optionsEnded && index < words.size() && words[index] == "--")
        {
            optionsEnded = true;
            ++index;
        }
        return index < words.size();
    }

    // A lone "-" counts as a file word, not an option, and so does everything after "--".
    bool isOption() const { return ! optionsEnded && word().startsWithChar ('-') && word() != "-"; }
    juce::String word() const { return words[index]; }

    // The option's name, without any "=value".
    juce::String name() const { return word().startsWith ("--") ? word().upToFirstOccurrenceOf ("=", false, false) : word(); }
    // Compares the whole name: "--block=256" matches "--block", but "--blocks" does not, and
    // shortened names are not accepted. Words with a single dash keep any "=" as part of their
    // name.
    bool is (const char* option) const { return isOption() && name() == option; }

    // The option's value: what follows its "=", or else the next word, whatever it is
    // (a value may begin with a minus: --set outputID=-3).
    juce::String value (const juce::String& what)
    {
        // Cuts at the first "=" only, so "--set=outputID=-3" gives "outputID=-3" with its second
        // "=" intact. "--out-dir=" gives an empty text, which is why callers with a text value
        // test for that themselves.
        if (word().startsWith ("--") && word().containsChar ('='))
            return word().fromFirstOccurrenceOf ("=", false, false);
        if (index + 1 >= words.size())
            throw Mistake { name() + " needs " + what };
        // Moves the index on, so that the loop's next() steps past the value. Call it once per
        // option: a second call would take the following word as well.
        return words[++index];
    }

    // For an option that takes no value.
    void noValue() const
    {
        // Refuses "--bypass=no" with an error; otherwise the "=no" would be dropped unseen and the
        // bypass switched on.
        if (word().startsWith ("--") && word().containsChar ('='))
            throw Mistake { name() + " takes no value" };
    }

    // Does not return, so callers need no statement after it, and presets() and info() can set it
    // against a throw in a conditional expression.
    [[noreturn]] void unknown() const
    {
        // A word with one dash, such as "-x.wav", may well be a file, so its message shows how to
        // pass it. A word with two dashes gets the short message.
        if (isOption())
            throw Mistake { "unknown option " + name()
                            + (word().startsWith ("--") ? juce::String() : " (a file whose name begins with - goes after --, as in: -- " + word() + ")") };
        throw Mistake { "unexpected argument " + word() };
    }

private:
    juce::StringArray words;
    int index = -1;
    bool optionsEnded = false;
};

// True when --help or -h comes before any "--".
bool wantsHelp (const juce::StringArray& args)
{
    // Works on the raw words before any option is read, so a request for help wins over a mistake
    // elsewhere on the line: "render --bits 7 --help" prints the help.
    for (const auto& a : args)
    {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

// The rates the plug-in is built and tested for: what info and demo-signal take.
double parseRate (const juce::String& text)
{
    // An empty result means that the text was not accepted as a number. It is tested first,
    // because reading *r from an empty optional is undefined. Both ends of the range are accepted.
    // plot() has a narrower range and checks it itself.
    const auto r = arguments::positive (text);
    if (! r.has_value() || *r < 8000.0 || *r > 384000.0)
        throw Mistake { "--rate needs a sample rate from 8000 to 384000 Hz, not \"" + text + "\"" };
    return *r;
}

// The message names the option and its range but not the typed text, which is added here: "--jobs
// needs a whole number, 1 to 1024, not "0"". The limits thus stand both as numbers and in the
// message at each call, and must be changed together.
int parseWhole (const juce::String& text, int minimum, int maximum, const juce::String& message)
{
    const auto n = arguments::wholeNumber (text, minimum, maximum);
    if (! n.has_value())
        throw Mistake { message + ", not \"" + text + "\"" };
    return *n;
}

// Options shared by render and plot: --preset and --set. Returns true when the word was one.
bool readSettingOption (Words& words, SettingsRequest& request)
{
    // Callers try this before their own options, since a "--preset" or "--set" that fell through
    // would end in unknown(). When --preset is repeated the last one replaces the others, whereas
    // each --set is added to the list in the order typed.
    if (words.is ("--preset"))
    {
        request.preset = words.value ("a preset name or a file");
        if (request.preset.isEmpty())
            throw Mistake { "--preset needs a preset name or a file" };
        return true;
    }
    if (words.is ("--set"))
    {
        const auto setting = words.value ("ID=VALUE");
        // Split at the first "=", with spaces trimmed from the ID but not from the value. "=3" and
        // "output" are both refused: the first has no ID, the second no "=".
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        if (! setting.containsChar ('=') || id.isEmpty())
            throw Mistake { "--set needs ID=VALUE, not \"" + setting + "\"" };
        request.settings.emplace_back (id, setting.fromFirstOccurrenceOf ("=", false, false));
        return true;
    }
    return false;
}

// Settings resolved; a mistake in them is thrown, a file that cannot be used is returned.
juce::String settingsFor (const SettingsRequest& request, ParameterValues& values)
{
    // Separates the two kinds of problem by their exit status: one on the command line is thrown
    // and ends in 2, another comes back as text that the caller hands to fail() for 1. Callers
    // take an empty result to mean that the values are ready to use.
    const auto problem = resolveSettings (request, values);
    if (problem.exists() && problem.onCommandLine)
        throw Mistake { problem.message };
    if (! problem.exists() && values.note.isNotEmpty())
        std::cerr << "torka: note: " << values.note << "\n";
    return problem.message;
}

// Shared by interrupted(), renderMany() and main(): whoever has already told of the stop sets it,
// so that main() does not print a second message.
bool stopReported = false;

int interrupted()
{
    stopReported = true;
    std::cerr << "torka: stopped; nothing half-written is left (" << interruption::signalName (interruption::signalNumber()) << ")\n";
    // The floor of 1 keeps a command that gave up from reporting success, even if exitStatus()
    // were 0. Normally it is 128 plus the number, so 130 for SIGINT.
    return juce::jmax (1, interruption::exitStatus());
}

// Renders one file with a progress bar. The name is passed separately, so that the summary shows
// the output as the user typed it and not as a full path.
int renderOne (const RenderOptions& options, const juce::String& outputName)
{
    ProgressBar bar;
    auto fileOptions = options;
    AudioInputFile input;
    // The input is opened here just to learn its length for the bar. If that fails or the file is
    // empty, no progress is set and render() is left to report the problem. The callback holds the
    // bar by reference, so the bar must outlive the render() call below, as it does here.
    if (bar.isShown() && input.open (options.input).isEmpty() && input.getNumSamples() > 0)
        fileOptions.progress = [&bar, total = input.getNumSamples()] (juce::int64 samples) { bar.show ((double) samples / (double) total); };

    RenderSummary summary;
    const auto error = render (fileOptions, summary);
    bar.clear();
    // Both conditions are needed. A signal that arrives after render() has succeeded leaves no
    // error, so the finished output is kept and reported; an error without a signal is an ordinary
    // failure.
    if (interruption::requested() && error.isNotEmpty())
        return interrupted();
    if (error.isNotEmpty())
        return fail (error);

    // Must come before anything is printed. Writing the summary into a closed pipe raises SIGPIPE,
    // and after this call such a signal no longer changes the result.
    interruption::outputIsWritten();
    std::cout << summaryLine (outputName, summary) << "\n" << std::flush;
    printNotes (summary);
    return 0;
}

// What render --out-dir keeps a record of and varies, as typed.
struct LedgerRequest
{
    // An empty File means that no manifest was asked for; render() and renderMany() test for that.
    juce::File manifest;
    bool resume = false;
    std::vector<Variation> variations;
    juce::uint64 seed = 0;
};

// Plans the batch, sets up the record, reports the files that planning turned away, then runs the
// others and sums up. An error in planning or in opening the manifest ends the run before any file
// is rendered.
int renderMany (const RenderOptions& options, const BatchRequest& request, int jobs, const LedgerRequest& ledgerRequest)
{
    std::vector<BatchItem> items;
    std::vector<juce::File> madeFolders;
    if (auto error = planBatch (request, items, &madeFolders); error.isNotEmpty())
        return fail (error);

    BatchLedger ledger;
    ledger.variations = ledgerRequest.variations;
    ledger.seed = ledgerRequest.seed;
    ledger.shard = request.shard.toString();
    std::map<juce::String, ManifestEntry> earlier;
    if (ledgerRequest.resume)
    {
        // The last line that rendered each input.
        int unreadable = 0;
        // Later lines replace earlier ones under the same input path, while lines with another
        // status are passed over. An input rendered on Monday's line and failed on a later one
        // therefore keeps its rendered entry.
        for (auto& e : readManifests ({ ledgerRequest.manifest }, unreadable))
            if (e.status == "rendered")
                earlier[e.input] = std::move (e);
        if (unreadable > 0)
            std::cerr << "torka: note: " << unreadable << " unreadable " << (unreadable == 1 ? "line" : "lines") << " in "
                      << shown (ledgerRequest.manifest) << " left out (a run cut short)\n";
        // The ledger holds plain pointers to the map and to the writer below, so both must stay
        // alive until runBatch() has returned.
        ledger.earlier = &earlier;
    }
    ManifestWriter manifest;
    if (ledgerRequest.manifest != juce::File())
    {
        // Opened before any rendering, so that a manifest that cannot be written ends the run at
        // once and not after hours of work.
        if (auto error = manifest.open (ledgerRequest.manifest); error.isNotEmpty())
            return fail (error);
        ledger.manifest = &manifest;
    }

    // Folders made for outputs that none came to fill are removed again.
    const auto tidy = [&]
    {
        // Goes from the last folder made to the first. If "out" was made before "out/drums", then
        // "drums" is removed first, which leaves "out" empty for its own turn. A folder that holds
        // anything stays.
        for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f)
            if (f->isDirectory() && f->findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty())
                f->deleteFile();
    };

    // The clock starts after planning, so the time in the summary leaves out the search for files.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int failed = 0, skipped = 0;
    for (const auto& item : items)
    {
        // Tested before the error, because a skipped item carries its reason in the same field. It
        // counts neither as a failure nor, further down, as one of the batch's files.
        if (item.skipped)
        {
            std::cerr << "torka: " << shown (item.input) << ": " << item.error << "\n";
            ++skipped;
        }
        else if (item.error.isNotEmpty())
        {
            std::cerr << "torka: " << shown (item.input) << ": " << item.error << " (skipped)\n";
            ++failed;
            // An item refused in planning still gets a line in the manifest, so that a later merge
            // can name it as failed. Without a key it has no place in the record and is only
            // reported on standard error.
            if (ledger.manifest != nullptr && item.key.isNotEmpty())
            {
                ManifestEntry e;
                e.input = item.input.getFullPathName();
                e.key = item.key;
                e.output = item.output.getFullPathName();
                e.version = JucePlugin_VersionString;
                e.shard = ledger.shard;
                e.status = "failed";
                e.reason = item.error;
                ledger.manifest->append (e);
            }
        }
    }

    ProgressBar bar;
    int rendered = 0, unchanged = 0;
    double audioSeconds = 0.0;
    BatchCallbacks callbacks;
    // Sorts each finished item into failed, unchanged or rendered. It changes plain counters by
    // reference without a lock, so it relies on being called by one thread at a time.
    callbacks.finished = [&] (const BatchItem& item)
    {
        // Cleared before any text, so that the report does not land on the same line as the bar.
        bar.clear();
        if (item.error.isNotEmpty())
        {
            // A file stopped by a signal is not a failure of its own.
            if (! interruption::requested())
            {
                std::cerr << "torka: " << shown (item.input) << ": " << item.error << "\n";
                ++failed;
            }
            // Returns whether or not the failure was counted: an item with an error has no summary
            // to print.
            return;
        }
        if (item.unchanged)
        {
            std::cout << shown (item.output) << ": unchanged since an earlier run, left as it is\n" << std::flush;
            ++unchanged;
            return;
        }
        std::cout << summaryLine (shown (item.output), item.summary) << "\n" << std::flush;
        printNotes (item.summary);
        ++rendered;
        // Adds the length in seconds, 480000 samples at 48000 Hz being 10. Unchanged files return
        // earlier, so the speed printed at the end counts just the audio rendered in this run.
        audioSeconds += (double) item.summary.numSamples / item.summary.sampleRate;
    };
    callbacks.progress = [&] (juce::int64 done, juce::int64 total, int filesDone, int filesTotal)
    {
        // After the last file or a signal the bar is not drawn again, as it would reappear beneath
        // the closing messages. A total of 0 shows as 0 and is not divided by.
        if (filesDone < filesTotal && ! interruption::requested())
            bar.show (total > 0 ? (double) done / (double) total : 0.0, juce::String (filesDone) + "/" + juce::String (filesTotal) + " files");
    };
    runBatch (items, options, jobs, callbacks, ledger);
    bar.clear();
    // Run once the outputs are settled and before the check for a signal, so that a stopped batch
    // also removes its empty folders.
    tidy();

    // Unlike renderOne(), a batch does not call outputIsWritten(): once a signal is seen here the
    // run ends with the signal's status, even if some files are finished. Their number is printed,
    // since those files stay.
    if (interruption::requested())
    {
        stopReported = true;
        std::cerr << "torka: stopped; nothing half-written is left (" << interruption::signalName (interruption::signalNumber()) << "; "
                  << rendered << (rendered == 1 ? " file was" : " files were") << " rendered whole before it)\n";
        return interruption::exitStatus();
    }

    // A record with lines missing would send a resumed run or a merge wrong: the run fails.
    const auto recordIncomplete = manifest.failed();
    if (recordIncomplete)
        std::cerr << "torka: cannot write every line of the manifest " << shown (ledgerRequest.manifest) << " (is the disk full?)\n";

    // With 10 items of which 2 were skipped, the summary speaks of 8 files. Failed and unchanged
    // ones are included.
    const auto total = (int) items.size() - skipped;
    // Milliseconds to seconds. As an example of the speed below, 120 s of audio in 8 s is printed
    // as 15.0x real time; a time of 0 gives 0.0 and not a division by zero.
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << total << (total == 1 ? " file: " : " files: ") << rendered << " rendered, " << failed << " failed"
              << (unchanged > 0 ? ", " + juce::String (unchanged) + " unchanged" : juce::String())
              << (skipped > 0 ? ", " + juce::String (skipped) + " earlier " + (skipped == 1 ? "output" : "outputs") + " left out" : juce::String())
              << " | " << juce::String (audioSeconds, 2) << " s of audio in " << juce::String (seconds, 2) << " s, "
              << juce::String (seconds > 0.0 ? audioSeconds / seconds : 0.0, 1) << "x real time with "
              << juce::jmin (jobs, juce::jmax (1, total)) << (jobs == 1 ? " job" : " jobs") << "\n";
    // The || binds more tightly than the ?, so either condition alone gives 1.
    return failed > 0 || recordIncomplete ? 1 : 0;
}

// Reads the words first, then checks how the options fit together, then looks at files and
// settings, and last hands over to renderOne() or renderMany(). Options may therefore come in any
// order, as nothing that depends on two of them is decided inside the loop.
int render (const juce::StringArray& args)
{
    RenderOptions options;
    SettingsRequest settings;
    BatchRequest batch;
    // batchOnly collects the options typed that make sense only with --out-dir. Whether --out-dir
    // is there is not known until the last word, so the check waits until after the loop.
    juce::StringArray files, batchOnly;
    auto jobs = defaultThreads();
    auto hasOutDir = false;
    LedgerRequest ledger;
    juce::String shardText;
    int shardCount = 0;

    for (Words words (args); words.next();)
    {
        if (readSettingOption (words, settings))
            continue;
        if (! words.isOption())
            files.add (words.word());
        else if (words.is ("--bypass"))
        {
            words.noValue();
            settings.bypass = true;
        }
        else if (words.is ("--block"))
            options.blockSize = parseWhole (words.value ("a number of samples"), 1, 65536, "--block needs a whole number of samples, 1 to 65536");
        else if (words.is ("--bits"))
        {
            const auto text = words.value ("8, 16, 24 or 32");
            // The range and the remainder together leave 8, 16, 24 and 32: 12 is in range but 12 %
            // 8 is 4, so it is refused.
            const auto bits = arguments::wholeNumber (text, 8, 32);
            if (! bits.has_value() || *bits % 8 != 0)
                throw Mistake { "--bits needs 8, 16, 24 or 32, not \"" + text + "\"" };
            options.bitsPerSample = *bits;
        }
        else if (words.is ("--out-dir"))
        {
            const auto dir = words.value ("a folder");
            if (dir.isEmpty())
                throw Mistake { "--out-dir needs a folder" };
            // getChildFile() takes an absolute path as it is, and reads another one from the
            // working folder.
            batch.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (dir);
            hasOutDir = true;
        }
        else if (words.is ("--suffix"))
        {
            batch.suffix = words.value ("text to add to the file names");
            // A separator in the suffix would make part of the file name into a folder, so both
            // kinds are refused.
            if (batch.suffix.containsAnyOf ("/\\") || batch.suffix.isEmpty())
                throw Mistake { "--suffix needs text without a / (added to file names)" };
            batchOnly.add ("--suffix");
        }
        else if (words.is ("--jobs"))
        {
            jobs = parseWhole (words.value ("a number"), 1, 1024, "--jobs needs a whole number, 1 to 1024");
            batchOnly.add ("--jobs");
        }
        else if (words.is ("--recursive"))
        {
            words.noValue();
            batch.recursive = true;
            batchOnly.add ("--recursive");
        }
        else if (words.is ("--shard"))
        {
            // Kept as text until the loop is over, because "auto" also needs --shard-count, which
            // may be typed after it.
            shardText = words.value ("K/N or auto");
            batchOnly.add ("--shard");
        }
        else if (words.is ("--shard-count"))
        {
            shardCount = parseWhole (words.value ("a number of shards"), 1, 1000000, "--shard-count needs a whole number of shards, 1 to 1000000");
            batchOnly.add ("--shard-count");
        }
        else if (words.is ("--manifest"))
        {
            const auto file = words.value ("a file");
            if (file.isEmpty())
                throw Mistake { "--manifest needs a file" };
            ledger.manifest = juce::File::getCurrentWorkingDirectory().getChildFile (file);
            batchOnly.add ("--manifest");
        }
        else if (words.is ("--resume"))
        {
            words.noValue();
            ledger.resume = true;
            batchOnly.add ("--resume");
        }
        else if (words.is ("--vary"))
        {
            Variation v;
            // Resolved while reading, unlike --set, so a wrong ID or range stops the command here.
            // Every problem counts as a mistake on the command line.
            if (const auto problem = resolveVariation (words.value ("ID=LO:HI"), v); problem.exists())
                throw Mistake { problem.message };
            ledger.variations.push_back (v);
            batchOnly.add ("--vary");
        }
        else if (words.is ("--seed"))
        {
            const auto text = words.value ("a number");
            // Accepts digits alone, at most 19 of them, so "-1" and "1e3" are refused.
            // containsOnly() is true for an empty text, which is why the next line tests for that
            // separately.
            const auto seed = text.trim().containsOnly ("0123456789") && text.trim().length() <= 19 ? std::optional<juce::int64> (text.trim().getLargeIntValue()) : std::nullopt;
            if (text.trim().isEmpty() || ! seed.has_value())
                throw Mistake { "--seed needs a whole number from 0, not \"" + text + "\"" };
            ledger.seed = (juce::uint64) *seed;
            batchOnly.add ("--seed");
        }
        else
            words.unknown();
    }

    if (shardText == "auto")
    {
        // The lookup is passed in as a function, so shardFromEnvironment() gets its variables
        // through it. One that is not set reads as an empty text.
        const auto environment = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
        if (const auto error = shardFromEnvironment (environment, shardCount, batch.shard); error.isNotEmpty())
            throw Mistake { error };
    }
    else if (shardText.isNotEmpty())
    {
        if (const auto error = parseShard (shardText, batch.shard); error.isNotEmpty())
            throw Mistake { error };
        // N would be given twice, perhaps with two different values, so the pair is refused and
        // neither is preferred.
        if (shardCount > 0)
            throw Mistake { "--shard-count goes with --shard auto only (--shard K/N says N itself)" };
    }
    else if (shardCount > 0)
        throw Mistake { "--shard-count goes with --shard auto" };
    if (ledger.resume && ledger.manifest == juce::File())
        throw Mistake { "--resume needs --manifest FILE (the record of the earlier run)" };

    // Names the first such option as typed: "render a.wav b.wav --jobs 4" fails with "--jobs works
    // with --out-dir DIR only".
    if (! hasOutDir && ! batchOnly.isEmpty())
        throw Mistake { batchOnly[0] + " works with --out-dir DIR only" };
    if (hasOutDir && files.isEmpty())
        throw Mistake { "render --out-dir needs at least one input file or folder" };
    // Without --out-dir exactly two files are needed, the input and then the output. The two
    // checks differ so that each can say what is wrong; the indexes 0 and 1 below rely on both.
    if (! hasOutDir && files.size() < 2)
        throw Mistake { "render needs an input file and an output file (or inputs and --out-dir DIR)" };
    if (! hasOutDir && files.size() > 2)
        throw Mistake { "render takes one input and one output, not " + juce::String (files.size()) + " files (many inputs need --out-dir DIR)" };

    // Everything that can be checked is checked before any work.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! hasOutDir)
    {
        options.input = cwd.getChildFile (files[0]);
        options.output = cwd.getChildFile (files[1]);
        if (! options.input.existsAsFile())
            return fail ("no input file " + options.input.getFullPathName());
        // Done before the settings are resolved, so an unusable pair of files is reported first.
        if (auto error = checkOutput (options.input, options.output); error.isNotEmpty())
            return fail (error);
    }
    // Fills options.parameters, which both paths below use, so it must come before either of them.
    if (auto error = settingsFor (settings, options.parameters); error.isNotEmpty())
        return fail (error);

    if (! hasOutDir)
        return renderOne (options, files[1]);

    // Passed on as typed, files and folders alike; planBatch() turns them into items.
    batch.inputs = files;
    return renderMany (options, batch, jobs, ledger);
}

// Reads the options, checks both output files, measures, and then writes the picture and the
// table. The file checks come before measure(), so that a bad name costs no waiting.
int plot (const juce::StringArray& args)
{
    SettingsRequest settings;
    double rate = 48000.0;
    juce::String out, csv;
    for (Words words (args); words.next();)
    {
        if (readSettingOption (words, settings))
            continue;
        if (words.is ("--rate"))
        {
            const auto text = words.value ("a sample rate");
            const auto r = arguments::positive (text);
            // A narrower range than parseRate() takes, with its own message: 8000 Hz is accepted
            // by info but refused here.
            if (! r.has_value() || *r < 22050.0 || *r > 384000.0)
                throw Mistake { "--rate needs a sample rate from 22050 to 384000 Hz, not \"" + text + "\"" };
            rate = *r;
        }
        else if (words.is ("--csv"))
        {
            csv = words.value ("a file name");
            if (csv.isEmpty())
                throw Mistake { "--csv needs a file name" };
        }
        else if (words.isOption())
            words.unknown();
        else if (out.isNotEmpty())
            throw Mistake { "plot takes one picture file, not also " + words.word() };
        else
            out = words.word();
    }
    if (out.isEmpty())
        throw Mistake { "plot needs a picture file to write (OUT.png)" };

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto picture = cwd.getChildFile (out);
    // An empty File stands for "no table" from here on.
    const auto table = csv.isNotEmpty() ? cwd.getChildFile (csv) : juce::File();
    if (! picture.hasFileExtension ("png"))
        return fail ("the picture must be a .png file, not " + picture.getFileName());
    // An unset table is passed over. Missing folders are refused here and not created, and the
    // comparison of folders below can then count on both being there.
    for (const auto& file : { picture, table })
        if (file != juce::File() && ! file.getParentDirectory().isDirectory())
            return fail ("no folder " + file.getParentDirectory().getFullPathName());
    // Compares folder and name, which finds the clash even when neither file exists yet. The next
    // check covers files with different names that lead to the same one, as through a link.
    // Without the two, the table would replace the picture.
    if (table != juce::File() && isSameFile (picture.getParentDirectory(), table.getParentDirectory())
        && picture.getFileName() == table.getFileName())
        return fail ("--csv " + csv + " is the picture file " + out + "; choose another name for the numbers");
    if (table != juce::File() && isSameFile (picture, table))
        return fail ("--csv " + csv + " is the picture file " + out + " (the same file, or a link to it); choose another name for the numbers");

    ParameterValues values;
    if (auto error = settingsFor (settings, values); error.isNotEmpty())
        return fail (error);

    Measurements measurements;
    // A false result is taken to mean that a signal stopped the measuring. Nothing has been
    // written at this point.
    if (! measure (values, rate, defaultThreads(), measurements))
        return interrupted();

    const auto title = plotTitle (values);
    const auto image = drawPlot (measurements, title);
    // The image is written through writeWhole(), with the lambda supplying the content and
    // reporting whether the stream took it.
    if (auto error = writeWhole (picture, [&] (juce::OutputStream& stream) { return juce::PNGImageFormat().writeImageToStream (image, stream); });
        error.isNotEmpty())
        return fail (error);
    if (table != juce::File())
    {
        const auto text = plotCsv (measurements, values, title);
        // The length is in bytes, not characters, and leaves out the closing zero, so the file
        // ends with the text's last byte.
        if (auto error = writeWhole (table, [&] (juce::OutputStream& stream) { return stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
            error.isNotEmpty())
            return fail (error);
    }
    // Called after the table as well as the picture: a signal between the two still counts as a
    // stop, since the output asked for is not complete.
    interruption::outputIsWritten();

    // The first spectrum is the one at -12 dBFS, the second the one at -3 dBFS; the order has to
    // match the one measure() fills in.
    std::cout << out << ": " << title.heading << " | THD " << juce::String (measurements.spectra[0].thdPercent, 4) << " % at -12 dBFS, "
              << juce::String (measurements.spectra[1].thdPercent, 4) << " % at -3 dBFS\n";
    return 0;
}

int presets (const juce::StringArray& args)
{
    // Both branches leave by an exception, so the body runs at most once and the listing is
    // reached only without arguments.
    for (Words words (args); words.next();)
        words.isOption() ? words.unknown() : throw Mistake { "presets takes no arguments, not " + words.word() };

    const auto listing = listPresets();
    std::cout << "INIT\nFactory\n";
    for (const auto& name : listing.factory)
        std::cout << "  " << name << "\n";
    std::cout << "User (" << listing.userFolder.getFullPathName() << ")\n";
    for (const auto& name : listing.user)
    {
        std::cout << "  " << name;
        // A clash is marked because the plain name would mean the factory preset; the text shows
        // the prefix that selects the user's.
        if (listing.clashing.contains (name))
            std::cout << "  (named like a factory preset: --preset \"" << userPrefix << name << "\" takes this one)";
        std::cout << "\n";
    }
    // Listed with the reason and not left out, so that a user looking for a preset learns why it
    // cannot be chosen. The exit status stays 0.
    for (const auto& [file, why] : listing.unreadable)
        std::cout << "  " << file << "  (cannot be used: " << why << ")\n";
    return 0;
}

int info (const juce::StringArray& args)
{
    double rate = 48000.0;
    for (Words words (args); words.next();)
    {
        // Anything but --rate ends here with an exception, so the next statement is sure to be
        // looking at --rate.
        if (! words.is ("--rate"))
            words.isOption() ? words.unknown() : throw Mistake { "info takes only --rate HZ, not " + words.word() };
        rate = parseRate (words.value ("a sample rate"));
    }

    PluginProcessor processor;
    std::cout << "TORKA " << JucePlugin_VersionString << " by " << JucePlugin_Manufacturer << "\n\n";
    std::cout << juce::String ("ID").paddedRight (' ', 14) << juce::String ("Name").paddedRight (' ', 8)
              << juce::String ("Range").paddedRight (' ', 16) << juce::String ("Default").paddedRight (' ', 9) << "Unit\n";
    const auto text = [] (std::string_view s) { return juce::String (s.data(), s.size()); };
    // Name, range and unit come from the table, and the default from the processor. Each row's ID
    // must therefore name a parameter of the processor, as p is used directly.
    for (const auto& row : hoa::parameters::table)
    {
        const auto rangeText = row.isSwitch ? juce::String ("off, on")
                                            : juce::String (row.minimum) + " to " + juce::String (row.maximum);
        // The default as the processor's parameter shows it.
        auto* p = processor.treeState.getParameter (text (row.id));
        std::cout << text (row.id).paddedRight (' ', 14) << text (row.name).paddedRight (' ', 8) << rangeText.paddedRight (' ', 16)
                  << p->getText (p->getDefaultValue(), 16).paddedRight (' ', 9) << text (row.unit) << "\n";
    }

    // Must come before the latency is read, so that the figure belongs to the rate asked for. 48
    // samples at 48000 Hz would print as 1.000 ms.
    processor.prepareToPlay (rate, 512);
    const auto latency = processor.getLatencySamples();
    std::cout << "\nLatency at " << juce::String (rate, 0) << " Hz: " << latency << " samples ("
              << juce::String (1000.0 * latency / rate, 3) << " ms)\n";
    return 0;
}

// Checks the length, the file type and the folder before it opens the writer, then makes the
// signal in blocks and commits the file at the end.
int demoSignal (const juce::StringArray& args)
{
    double seconds = 8.0, rate = 48000.0;
    juce::String out;
    for (Words words (args); words.next();)
    {
        if (words.is ("--seconds"))
        {
            const auto text = words.value ("a length in seconds");
            const auto s = arguments::positive (text);
            if (! s.has_value() || *s > 600.0)
                throw Mistake { "--seconds needs a length up to 600, not \"" + text + "\"" };
            seconds = *s;
        }
        else if (words.is ("--rate"))
            rate = parseRate (words.value ("a sample rate"));
        else if (words.isOption())
            words.unknown();
        else if (out.isNotEmpty())
            throw Mistake { "demo-signal takes one output file, not also " + words.word() };
        else
            out = words.word();
    }
    if (out.isEmpty())
        throw Mistake { "demo-signal needs an output file" };
    // Waits until the loop is over, since the length in samples depends on --rate too, which may
    // follow --seconds.
    if (torka::signals::DemoMix::lengthFor (rate, seconds) < 1)
        throw Mistake { "--seconds " + juce::String (seconds) + " is shorter than one sample at " + juce::String (rate, 0) + " Hz" };

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    if (formatForFile (file) == nullptr)
        return fail ("cannot write " + file.getFileName() + ": the output must be a .wav, .aif, .aiff or .flac file");
    if (! file.getParentDirectory().isDirectory())
        return fail ("no folder " + file.getParentDirectory().getFullPathName());

    // Made and written a block at a time: memory stays the same for any length.
    AtomicAudioWriter writer (file);
    if (auto error = writer.open (rate, 2, 24); error.isNotEmpty())
        return fail (error);
    torka::signals::DemoMix mix (rate, seconds);
    juce::AudioBuffer<float> block (2, 8192);
    // Has no step of its own: done grows by the n samples written. A mix of 384000 samples takes
    // 46 full blocks of 8192 and a last one of 7168, which jmin() cuts to size so that the file
    // does not run past the end.
    for (juce::int64 done = 0; done < mix.length();)
    {
        // Asked before every block, so a stop waits for one block at most. The return comes before
        // commit().
        if (interruption::requested())
            return interrupted();
        const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), mix.length() - done);
        mix.render (block, n);
        if (! writer.write (block, 0, n))
            return fail ("cannot write " + file.getFullPathName() + " (is the disk full?)");
        done += n;
    }
    // The function handed to commit() says whether it may still go ahead, which covers a signal
    // that arrives after the loop's last check. An error with a signal pending is then reported as
    // a stop, not as a disk problem.
    if (auto error = writer.commit ([] { return ! interruption::requested(); }); error.isNotEmpty())
        return interruption::requested() ? interrupted() : fail (error);
    interruption::outputIsWritten();

    std::cout << out << ": " << juce::String (seconds, 2) << " s of stereo demo at " << juce::String (rate, 0) << " Hz\n";
    return 0;
}

int manifest (const juce::StringArray& args)
{
    // Emptiness is tested first, and decides the wording too: "manifest needs merge" when nothing
    // follows, otherwise a message that quotes the wrong word.
    if (args.isEmpty() || args[0] != "merge")
        throw Mistake { args.isEmpty() ? juce::String ("manifest needs merge") : "manifest takes merge, not " + args[0] };

    juce::Array<juce::File> manifests;
    juce::StringArray expected;
    juce::File out;
    auto recursive = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Starts one word further on, so that "merge" is not taken for a manifest.
    for (Words words (juce::StringArray (args.begin() + 1, args.size() - 1)); words.next();)
    {
        if (words.is ("--out"))
            out = cwd.getChildFile (words.value ("a file"));
        else if (words.is ("--of"))
            expected.add (words.value ("an input file or folder"));
        else if (words.is ("--recursive"))
        {
            words.noValue();
            recursive = true;
        }
        else if (words.isOption())
            words.unknown();
        else
            manifests.add (cwd.getChildFile (words.word()));
    }
    if (manifests.isEmpty())
        throw Mistake { "manifest merge needs at least one manifest" };
    // Without --of there are no folders to search, so the option would have no effect; it is
    // refused instead of ignored.
    if (recursive && expected.isEmpty())
        throw Mistake { "--recursive goes with --of" };
    for (const auto& m : manifests)
        if (! m.existsAsFile())
            return fail ("no manifest " + m.getFullPathName());

    // Counts the lines that could not be read. They do not stop the merge, but make the exit
    // status 1 at the end.
    int unreadable = 0;
    const auto all = readManifests (manifests, unreadable);

    // The inputs the render had, less any file that is itself one of the outputs (a
    // folder rendered into itself).
    std::set<juce::String> outputs;
    // Takes the outputs of failed lines as well, not just of rendered ones.
    for (const auto& e : all)
        outputs.insert (e.output);
    juce::StringArray inputs;
    // For a folder holding mix.wav and its output mixTEXT.wav, the second is left out here. It
    // would otherwise be reported as an input that no manifest covers.
    for (const auto& [file, key] : listInputs (expected, recursive))
        if (outputs.count (file.getFullPathName()) == 0)
            inputs.add (file.getFullPathName());

    const auto merged = mergeManifests (all, inputs);
    juce::String text;
    for (const auto& e : merged.entries)
        text << e.toJson() << "\n";
    if (out != juce::File())
    {
        // The text is complete before the file is opened for writing, and is written as UTF-8 with
        // its line ends unchanged.
        if (auto error = writeWhole (out, [&] (juce::OutputStream& stream) { return stream.writeText (text, false, false, nullptr); });
            error.isNotEmpty())
            return fail (error);
    }
    else
        std::cout << text << std::flush;

    // The reports go to standard error, so that merged lines printed on standard output can be
    // sent on to another program without them.
    const auto list = [] (const juce::StringArray& names, const char* what)
    {
        for (const auto& input : names)
            std::cerr << "torka: " << shown (juce::File (input)) << ": " << what << "\n";
    };
    list (merged.missing, "in no manifest");
    list (merged.failed, "failed");
    list (merged.renderedTwice, "rendered more than once");

    int rendered = 0;
    // Counts by "not failed", so inputs left unchanged by a resumed run are counted as done too.
    for (const auto& e : merged.entries)
        rendered += e.status != "failed" ? 1 : 0;
    std::cerr << merged.entries.size() << (merged.entries.size() == 1 ? " input: " : " inputs: ") << rendered << " done, "
              << merged.failed.size() << " failed, " << merged.renderedTwice.size() << " rendered more than once"
              << (expected.isEmpty() ? juce::String() : ", " + juce::String (merged.missing.size()) + " missing")
              << (unreadable > 0 ? ", " + juce::String (unreadable) + " unreadable lines" : juce::String()) << "\n";
    // Unreadable lines count against completeness as well, since what they recorded is unknown.
    // The missing inputs can be judged only as far as --of named them.
    const auto complete = merged.missing.isEmpty() && merged.failed.isEmpty() && merged.renderedTwice.isEmpty() && unreadable == 0;
    return complete ? 0 : 1;
}

// Ties a command's name to its function and its help. The help is a reference, so it has to name a
// string that lives as long as the table, as the constants above do; a temporary would not.
struct Command
{
    const char* name;
    int (*run) (const juce::StringArray& args);
    const juce::String& help;
};

// The one list that run(), help() and main() search through findCommand(). A new command needs a
// row here, and a line in the overview text, which is written by hand.
const Command commands[] = {
    { "render", render, renderHelp },
    { "plot", plot, plotHelp },
    { "presets", presets, presetsHelp },
    { "info", info, infoHelp },
    { "demo-signal", demoSignal, demoHelp },
    { "manifest", manifest, manifestHelp },
};

// Returns a pointer into the table, valid for the whole run, or null for an unknown name. Names
// must match exactly, including case.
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
    if (args.size() > 1)
        throw Mistake { "help takes one command name, not also " + args[1] };
    if (const auto* command = findCommand (args[0]))
        return printHelp (command->help);
    // Names outside the table, such as "version", end here too, as they have no help of their own.
    throw Mistake { "no command called " + args[0] };
}

int run (const juce::StringArray& args, const juce::String& command)
{
    // Help is looked for before the command runs, so the commands themselves need not know --help
    // or -h, and asking for it starts no work.
    if (const auto* c = findCommand (command))
        return wantsHelp (args) ? printHelp (c->help) : c->run (args);
    if (command == "--version" || command == "-V" || command == "version")
    {
        if (! args.isEmpty())
            throw Mistake { command + " takes no arguments, not " + args[0] };
        std::cout << "torka " << JucePlugin_VersionString << "\n";
        return 0;
    }
    // Passes the words on, so "torka --help render" prints the same as "torka help render".
    if (command == "--help" || command == "-h" || command == "help")
        return help (args);
    throw Mistake { "unknown command " + command };
}
} // namespace

int main (int argc, char** argv)
{
    // First, before any thread exists, so that every signal finds its handler.
    interruption::install();
    // Stays alive until main() returns, so the JUCE objects made inside run() are gone before it
    // is.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    // Starts at 2: argv[0] is the program and argv[1] the command, read below. The words are
    // decoded as UTF-8, so names with accents come through.
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    if (command.isEmpty())
    {
        std::cerr << "torka: no command\n\n" << overview;
        return 2;
    }

    int status = 0;
    try
    {
        status = run (args, command);
    }
    catch (const Mistake& mistake)
    {
        // A known command points to its own help, "see torka render --help"; an unknown one leaves
        // c null and points to "see torka --help".
        const auto* c = findCommand (command);
        std::cerr << "torka: " << mistake.reason << "; see torka " << (c != nullptr ? juce::String (c->name) + " " : juce::String()) << "--help\n";
        status = 2;
    }

    // A signal that came once the work was done still decides the exit status: one that
    // comes from now on ends the process in its handler.
    interruption::workIsDone();
    // The command finished its output before the signal took effect, so its own status is returned
    // and the signal is just mentioned.
    if (interruption::requested() && interruption::outputWritten())
    {
        std::cerr << "torka: " << interruption::signalName (interruption::signalNumber())
                  << " came after the output was written whole; it stays\n";
        return status;
    }
    if (interruption::requested())
    {
        // Reached without an earlier message by commands that do not look at the flag themselves,
        // such as presets or info: they run to their end and the stop is told here.
        if (! stopReported)
            std::cerr << "torka: stopped; nothing half-written is left (" << interruption::signalName (interruption::signalNumber()) << ")\n";
        return interruption::exitStatus();
    }
    return status;
}
