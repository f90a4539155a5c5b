// qvhost: a small command-line VST3 host for inspecting and rendering through a bundle.
#include "HostCore.h"

#include <iostream>
#include <optional>

namespace
{

// Printed unchanged to standard output when the first argument is --help, -h or help; it documents
// the defaults that the run functions apply themselves.
const char* const usageText =
R"(usage: qvhost <command> <bundle.vst3> [options]

commands:
  info <bundle.vst3> [--rate R] [--block N]
      factory and class information, latency, tail, supported layouts and every
      host-visible parameter (index, host ID, name, default, default text)
  render <bundle.vst3> --out FILE.wav [--in FILE.wav | --tone HZ] [--seconds S]
         [--rate R] [--block N] [--mono] [--param ID=VALUE]... [--note NOTE@SECONDS]...
         [--state FILE]
      renders audio through the plug-in and writes a 32-bit float WAV; prints the
      latency and the output peak and RMS. Without --in the input is a sine tone
      (default 110 Hz) at -6 dBFS; defaults: 2 s, 48000 Hz, blocks of 512, stereo.
      With --in the file's length and rate are used unless --seconds is given.
  save-state <bundle.vst3> --out FILE [--param ID=VALUE]... [--rate R] [--block N]
      writes the plug-in's VST3 state after setting the given parameters
  load-state <bundle.vst3> --state FILE
      restores a saved state and prints every parameter

parameters: ID is the plug-in's parameter ID (e.g. dryWet), its numeric host ID, or its
  name; VALUE is in the parameter's own units: a number, a choice text such as 4X, On or
  Off, or the 0-based index of a choice.
notes: NOTE is a MIDI note number or a name such as A2 or C#3 (C4 = 60); each sends a
  note-on of velocity 100 at the given time in seconds.

exit status: 0 on success, 2 for bad arguments, 1 when something fails at run time.
)";

// Returned from main as the process status. Unknown parameter IDs and bad parameter values are
// also reported as usageFailure, even though they are only found after the plug-in has loaded.
enum ExitCode { success = 0, runtimeFailure = 1, usageFailure = 2 };

// Every step reports an error by returning one of these. run flattens the message to a single line
// and adds the help hint only when the code is usageFailure.
struct Failure
{
    ExitCode code;
    juce::String message;
};

// Filled by parseArguments. An empty optional means "use the default", and each run function picks
// its own: rate 48000, tone 110 Hz, 2 s of tone or the input file's length.
struct Options
{
    juce::String command;
    juce::File bundle;
    // All three are resolved against the current working directory when parsed, so later steps can
    // use them as they are.
    std::optional<juce::File> out, in, state;
    std::optional<double> tone, seconds, rate;
    // Already checked to be a whole number from 1 to 65536 when it comes from the command line.
    int block = 512;
    bool mono = false;
    // Kept in command-line order and applied in that order, so if an ID is repeated, the later
    // value is the one the plug-in ends up with.
    std::vector<std::pair<juce::String, juce::String>> params;
    // Kept in the order given, not sorted by time.
    std::vector<qvhost::NoteEvent> notes;
};

// An absolute path is returned as it stands; a relative one is taken from the current working
// directory.
juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Both bounds are inclusive. The character filter rejects text such as "48k" or "fast" before
// getDoubleValue, which would otherwise read only a leading number or yield 0. "-5" passes the
// filter but then fails a positive minimum.
bool parsePositive (const juce::String& text, double minimum, double maximum, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.eE+-"))
        return false;

    value = trimmed.getDoubleValue();
    return value >= minimum && value <= maximum;
}

// Returns nullopt when the arguments are usable. args[0] is the command, args[1] the bundle, and
// every later argument must be an option the command allows. A repeated scalar option keeps its
// last value, while --param and --note accumulate.
std::optional<Failure> parseArguments (const juce::StringArray& args, Options& options)
{
    auto usage = [] (const juce::String& message) { return Failure { usageFailure, message }; };

    options.command = args[0];
    const juce::StringArray commands { "info", "render", "save-state", "load-state" };

    if (! commands.contains (options.command))
        return usage ("unknown command '" + options.command + "' (expected info, render, save-state or load-state)");

    // A second argument that starts with "--" is treated as a missing bundle rather than as a
    // path.
    if (args.size() < 2 || args[1].startsWith ("--"))
        return usage ("missing bundle path after '" + options.command + "'");

    options.bundle = resolvePath (args[1]);

    // Looked up with at() below, which cannot throw because the command was checked against the
    // same four names above.
    const std::map<juce::String, juce::StringArray> allowed {
        { "info",       { "--rate", "--block" } },
        { "render",     { "--out", "--in", "--tone", "--seconds", "--rate", "--block", "--mono",
                          "--param", "--note", "--state" } },
        { "save-state", { "--out", "--param", "--rate", "--block" } },
        { "load-state", { "--state" } } };

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& option = args[i];

        if (! allowed.at (options.command).contains (option))
            return usage ("unknown option '" + option + "' for " + options.command);

        // --mono is the only option that takes no value.
        if (option == "--mono")
        {
            options.mono = true;
            continue;
        }

        // Every other option consumes the next argument whatever it looks like, so "--out --mono"
        // names an output file called "--mono".
        if (i + 1 >= args.size())
            return usage ("missing value after " + option);

        const auto value = args[++i];
        double number = 0.0;

        if (option == "--out")        options.out   = resolvePath (value);
        else if (option == "--in")    options.in    = resolvePath (value);
        else if (option == "--state") options.state = resolvePath (value);
        else if (option == "--tone")
        {
            if (! parsePositive (value, 1.0e-3, 1.0e6, number))
                return usage ("bad --tone '" + value + "' (a frequency in Hz)");
            options.tone = number;
        }
        else if (option == "--seconds")
        {
            if (! parsePositive (value, 1.0e-3, 3600.0, number))
                return usage ("bad --seconds '" + value + "' (more than 0, at most 3600)");
            options.seconds = number;
        }
        else if (option == "--rate")
        {
            if (! parsePositive (value, 8000.0, 768000.0, number))
                return usage ("bad --rate '" + value + "' (8000 to 768000 Hz)");
            options.rate = number;
        }
        else if (option == "--block")
        {
            // The digits-only check keeps the block size whole: "512.5" and "1e3" fail here, so
            // the int cast below loses nothing.
            if (! value.containsOnly ("0123456789") || ! parsePositive (value, 1.0, 65536.0, number))
                return usage ("bad --block '" + value + "' (1 to 65536 samples)");
            options.block = (int) number;
        }
        else if (option == "--param")
        {
            // The split is at the first "=", so the value may contain more: "mode=a=b" gives ID
            // "mode" and text "a=b". Without any "=" the ID would be the whole argument, hence the
            // explicit contains check.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();

            if (! value.contains ("=") || id.isEmpty() || text.isEmpty())
                return usage ("bad --param '" + value + "' (expected ID=VALUE)");

            options.params.emplace_back (id, text);
        }
        else if (option == "--note")
        {
            qvhost::NoteEvent note;
            const auto time = value.fromFirstOccurrenceOf ("@", false, false);

            if (! value.contains ("@")
                || ! qvhost::parseNoteNumber (value.upToFirstOccurrenceOf ("@", false, false), note.noteNumber)
                || ! (time.trim() == "0" || parsePositive (time, 0.0, 3600.0, note.seconds)))
                return usage ("bad --note '" + value + "' (expected NOTE@SECONDS, e.g. A2@0.5)");

            options.notes.push_back (note);
        }
    }

    // These cross-option checks wait until the loop has finished because options may come in any
    // order.
    if ((options.command == "render" || options.command == "save-state") && ! options.out.has_value())
        return usage (options.command + " needs --out FILE");

    if (options.command == "load-state" && ! options.state.has_value())
        return usage ("load-state needs --state FILE");

    if (options.in.has_value() && options.tone.has_value())
        return usage ("--in and --tone exclude each other");

    // Found out before a long render rather than after it.
    if (options.out.has_value() && ! options.out->getParentDirectory().isDirectory())
        return Failure { runtimeFailure, "no folder for " + options.out->getFullPathName() };

    // Success: the caller dispatches on options.command.
    return std::nullopt;
}

//==============================================================================
std::optional<Failure> loadPlugin (const Options& options, double rate,
                                   std::unique_ptr<juce::AudioPluginInstance>& plugin)
{
    // loadVst3Plugin leaves plugin null and fills this on failure; the text is passed on as the
    // failure message.
    juce::String error;
    plugin = qvhost::loadVst3Plugin (options.bundle, rate, options.block, error);

    if (plugin == nullptr)
        return Failure { runtimeFailure, error };

    // Set before any caller calls prepareToPlay, so the plug-in is prepared for offline rendering.
    plugin->setNonRealtime (true);
    return std::nullopt;
}

// Stops at the first bad entry. Parameters set before it keep their new values, which does not
// matter because the caller then gives up.
std::optional<Failure> applyParameters (const Options& options, juce::AudioPluginInstance& plugin)
{
    for (const auto& [id, text] : options.params)
    {
        auto* parameter = qvhost::findParameter (plugin, id);

        // findParameter matches the parameter ID string, the numeric host ID or the name, so this
        // one message covers all three forms.
        if (parameter == nullptr)
            return Failure { usageFailure, "unknown parameter ID '" + id + "'" };

        float normalised = 0.0f;
        juce::String error;

        if (! qvhost::normalisedValueFor (*parameter, text, normalised, error))
            return Failure { usageFailure, "bad --param " + id + ": " + error };

        // Takes the normalised 0 to 1 value produced by normalisedValueFor, not the user's text.
        parameter->setValueNotifyingHost (normalised);
    }

    return std::nullopt;
}

// Hands the file's whole contents to the plug-in. setStateInformation returns nothing, so a state
// the plug-in cannot use is not detected here.
std::optional<Failure> applyState (const juce::File& file, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;

    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return Failure { runtimeFailure, "cannot read state file " + file.getFullPathName() };

    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return std::nullopt;
}

// Turns a supportsLayout answer into the word shown in the info listing.
juce::String yesNo (bool supported) { return supported ? "supported" : "refused"; }

// Opens the bundle twice: directly through Vst3Module for the factory dump, and through JUCE for a
// live instance. Locals are destroyed in reverse order (plugin, then factory, then module), so the
// factory reference is released before the module's destructor runs ModuleExit and dlclose.
std::optional<Failure> runInfo (const Options& options)
{
    juce::String error;
    auto module = qvhost::Vst3Module::open (options.bundle, error);

    if (module == nullptr)
        return Failure { runtimeFailure, error };

    // Takes ownership of the reference getPluginFactory hands back, so it is released when this
    // function returns.
    const qvhost::InterfacePtr<Steinberg::IPluginFactory> factory (module->getPluginFactory());

    if (factory == nullptr)
        return Failure { runtimeFailure, "GetPluginFactory of " + module->getBinary().getFullPathName() + " returned null" };

    const auto rate = options.rate.value_or (48000.0);
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (auto failure = loadPlugin (options, rate, plugin))
        return failure;

    using Set = juce::AudioChannelSet;
    juce::String text;
    text << "Bundle: " << options.bundle.getFullPathName() << "\n"
         << "Module: " << module->getBinary().getFullPathName() << "\n"
         << qvhost::describeFactory (*factory)
         << "Plug-in: " << plugin->getName().quoted() << " by " << plugin->getPluginDescription().manufacturerName.quoted()
         << ", version " << plugin->getPluginDescription().version.quoted() << "\n"
         << "Layouts:\n"
         << "  mono -> mono:     " << yesNo (qvhost::supportsLayout (*plugin, Set::mono(), Set::mono())) << "\n"
         << "  stereo -> stereo: " << yesNo (qvhost::supportsLayout (*plugin, Set::stereo(), Set::stereo())) << "\n"
         << "  mono -> stereo:   " << yesNo (qvhost::supportsLayout (*plugin, Set::mono(), Set::stereo())) << "\n"
         << "  stereo -> mono:   " << yesNo (qvhost::supportsLayout (*plugin, Set::stereo(), Set::mono())) << "\n";

    // The latency is known once the plug-in has processed a block at the default settings.
    plugin->prepareToPlay (rate, options.block);
    // Sized to the plug-in's output channel count because processBuffer works in place on this one
    // buffer.
    juce::AudioBuffer<float> silence (plugin->getTotalNumOutputChannels(), options.block);
    silence.clear();
    // With no notes, this single block only serves to make the reported latency available.
    const auto rendered = qvhost::processBuffer (*plugin, silence, rate, options.block, {});

    text << "Latency: " << rendered.latencySamples << " samples at " << rate << " Hz"
         << " (after one block at the default settings)\n"
         << "Tail: " << plugin->getTailLengthSeconds() << " s\n"
         << "MIDI input: " << (plugin->acceptsMidi() ? "yes" : "no") << "\n"
         << qvhost::describeParameters (*plugin, true);

    // Pairs with the prepareToPlay above; the listing is printed only after every query has
    // succeeded.
    plugin->releaseResources();
    std::cout << text;
    return std::nullopt;
}

// Builds the input buffer and checks the notes and the state file before loading the plug-in, so
// cheap argument errors come first. Then, in order: layout, state, parameters, prepare, process in
// place, write the WAV.
std::optional<Failure> runRender (const Options& options)
{
    const auto numChannels = options.mono ? 1 : 2;
    auto rate = options.rate.value_or (48000.0);
    juce::AudioBuffer<float> io;
    juce::String error;

    if (options.in.has_value())
    {
        juce::AudioBuffer<float> input;
        double inputRate = 0.0;

        if (! qvhost::readWav (*options.in, input, inputRate, error))
            return Failure { runtimeFailure, error };

        // There is no resampling, so an explicit --rate must equal the file's rate exactly.
        if (options.rate.has_value() && *options.rate != inputRate)
            return Failure { runtimeFailure, "input is " + juce::String (inputRate) + " Hz but --rate is " + juce::String (rate) };

        rate = inputRate;
        // For example, --seconds 1.5 with a 44100 Hz file gives 66150 samples. A longer render is
        // padded with the silence left by clear(); a shorter one is cut off through copied.
        const auto length = options.seconds.has_value() ? (int) std::llround (*options.seconds * rate)
                                                        : input.getNumSamples();
        io.setSize (numChannels, length);
        io.clear();
        const auto copied = juce::jmin (length, input.getNumSamples());

        // Mono downmix by averaging: each channel of a stereo file is added at a gain of 0.5.
        if (numChannels == 1)
        {
            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                io.addFrom (0, 0, input, channel, 0, copied, 1.0f / (float) input.getNumChannels());
        }
        else
        {
            // A mono file is copied to both channels through jmin; a file with more than two
            // channels contributes only its first two.
            for (int channel = 0; channel < numChannels; ++channel)
                io.copyFrom (channel, 0, input, juce::jmin (channel, input.getNumChannels() - 1), 0, copied);
        }
    }
    else
    {
        const auto frequency = options.tone.value_or (110.0);

        // Keeps the tone below the Nyquist frequency; at 48000 Hz, any tone of 24000 Hz or more is
        // refused.
        if (frequency >= rate / 2)
            return Failure { usageFailure, "--tone " + juce::String (frequency) + " Hz is not below half the rate" };

        // The defaults give 2 s at 48000 Hz, which is 96000 samples.
        io.setSize (numChannels, (int) std::llround (options.seconds.value_or (2.0) * rate));
        // -6 dBFS is a linear amplitude of about 0.501.
        qvhost::fillTone (io, rate, frequency, juce::Decibels::decibelsToGain (-6.0f));
    }

    const auto seconds = io.getNumSamples() / rate;

    // A note exactly at the end is refused too, because its time would fall after the last sample.
    for (const auto& note : options.notes)
        if (note.seconds >= seconds)
            return Failure { usageFailure, "note at " + juce::String (note.seconds) + " s lies beyond the "
                                           + juce::String (seconds) + " s render" };

    // Checked here so a missing file fails before the slow plug-in load; applyState reads the file
    // later.
    if (options.state.has_value() && ! options.state->existsAsFile())
        return Failure { runtimeFailure, "cannot read state file " + options.state->getFullPathName() };

    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (auto failure = loadPlugin (options, rate, plugin))
        return failure;

    // Done before prepareToPlay so the plug-in is prepared with the same channel count as io.
    if (! qvhost::setMainLayout (*plugin, numChannels))
        return Failure { runtimeFailure, "the plug-in refuses the " + juce::String (options.mono ? "mono" : "stereo") + " layout" };

    // The state is restored before the parameters, so --param values override the restored ones.
    if (options.state.has_value())
        if (auto failure = applyState (*options.state, *plugin))
            return failure;

    if (auto failure = applyParameters (options, *plugin))
        return failure;

    plugin->prepareToPlay (rate, options.block);
    // io is overwritten with the plug-in's output, which is what gets written below.
    const auto result = qvhost::processBuffer (*plugin, io, rate, options.block, options.notes);
    plugin->releaseResources();

    if (! qvhost::writeWav (*options.out, io, rate, error))
        return Failure { runtimeFailure, error };

    // The -200 dB floor makes silent output print as -200.00 dBFS rather than minus infinity.
    auto decibels = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 2) + " dBFS"; };

    std::cout << "Rendered " << io.getNumSamples() << " samples (" << juce::String (seconds, 3) << " s) at "
              << rate << " Hz, " << numChannels << (numChannels == 1 ? " channel" : " channels")
              << ", blocks of " << options.block << " -> " << options.out->getFullPathName() << "\n"
              << "latency: " << result.latencySamples << " samples\n"
              << "output peak: " << juce::String (result.peak, 6) << " (" << decibels (result.peak) << ")\n"
              << "output rms: " << juce::String (result.rms, 6) << " (" << decibels (result.rms) << ")\n";
    return std::nullopt;
}

// Sets parameters, runs one silent block, then saves. Without --rate the state is made at 48000
// Hz.
std::optional<Failure> runSaveState (const Options& options)
{
    const auto rate = options.rate.value_or (48000.0);
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (auto failure = loadPlugin (options, rate, plugin))
        return failure;

    if (auto failure = applyParameters (options, *plugin))
        return failure;

    // One block of silence hands the new values to the processor as a host's playback would.
    plugin->prepareToPlay (rate, options.block);
    juce::AudioBuffer<float> silence (plugin->getTotalNumOutputChannels(), options.block);
    silence.clear();
    // Only the side effect matters here; the measurements are ignored.
    qvhost::processBuffer (*plugin, silence, rate, options.block, {});
    plugin->releaseResources();

    juce::MemoryBlock state;
    // Read after releaseResources, from the values the processed block passed on.
    plugin->getStateInformation (state);

    // Replaces any existing file; the parent folder was already checked in parseArguments.
    if (! options.out->replaceWithData (state.getData(), state.getSize()))
        return Failure { runtimeFailure, "cannot write " + options.out->getFullPathName() };

    std::cout << "Saved " << state.getSize() << " bytes of state to " << options.out->getFullPathName() << "\n";
    return std::nullopt;
}

// load-state has no --rate or --block option, so the plug-in is loaded at a fixed 48000 Hz with
// the default block size.
std::optional<Failure> runLoadState (const Options& options)
{
    // parseArguments guarantees that state is set for this command, so dereferencing it is valid.
    if (! options.state->existsAsFile())
        return Failure { runtimeFailure, "cannot read state file " + options.state->getFullPathName() };

    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (auto failure = loadPlugin (options, 48000.0, plugin))
        return failure;

    if (auto failure = applyState (*options.state, *plugin))
        return failure;

    // The size printed is that of the file on disk.
    std::cout << "Loaded " << options.state->getSize() << " bytes of state from "
              << options.state->getFullPathName() << "\n"
              << qvhost::describeParameters (*plugin, false);
    return std::nullopt;
}

// args excludes the program name. Returns the process exit status.
int run (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::cerr << "qvhost: missing command (usage: qvhost <info|render|save-state|load-state> <bundle.vst3> [options]; see qvhost --help)\n";
        return usageFailure;
    }

    // Help is recognised only as the first argument; after a command, --help is reported as an
    // unknown option.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::cout << usageText;
        return success;
    }

    Options options;
    auto failure = parseArguments (args, options);

    if (! failure.has_value())
    {
        // The final else can only be load-state, because parseArguments accepts only four
        // commands.
        if (options.command == "info")            failure = runInfo (options);
        else if (options.command == "render")     failure = runRender (options);
        else if (options.command == "save-state") failure = runSaveState (options);
        else                                      failure = runLoadState (options);
    }

    if (! failure.has_value())
        return success;

    // Keep the message on one line whatever the framework put into it.
    const auto message = failure->message.replaceCharacters ("\r\n", "  ").trim();
    std::cerr << "qvhost: " << message.toStdString()
              << (failure->code == usageFailure ? " (see qvhost --help)" : "") << "\n";
    // The exit status follows the failure's code.
    return failure->code;
}

} // namespace

// The JUCE initialiser lives until run returns, so every plug-in and module created inside run is
// destroyed while JUCE is still set up.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;

    // Starts at 1 to skip the program name, and decodes each argument as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    return run (args);
}
