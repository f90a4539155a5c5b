/*
 * Host-side helpers that load a VST3 plug-in and drive it. A plug-in is either opened by hand with
 * dlopen to inspect its factory, or loaded through JUCE's VST3 format to get an
 * AudioPluginInstance. The instance is then used to find parameters by hashed ID, numeric host ID
 * or name, turn user text into normalised values, list parameters, render audio in blocks with
 * scheduled note-ons, and read and write WAV files. Vst3Module holds the library handle from a
 * successful open until destruction, calling ModuleEntry after loading and ModuleExit before
 * unloading, so a factory it returns belongs to a live module. Failures set an error string
 * out-parameter and return null or false.
 */
#include "HostCore.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qvhost
{

//==============================================================================
juce::File findModuleBinary (const juce::File& bundle)
{
    // A plain file is taken to be the binary itself. For a bundle folder such as Foo.vst3, it
    // tries Contents/x86_64-linux/Foo.so, then the only .so in that folder. None or several .so
    // files give an empty File, which open reports as having no module binary.
    if (bundle.existsAsFile())
        return bundle;

    const auto folder = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux");
    const auto named = folder.getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    if (named.existsAsFile())
        return named;

    const auto found = folder.findChildFiles (juce::File::findFiles, false, "*.so");
    return found.size() == 1 ? found.getFirst() : juce::File();
}

Vst3Module::Vst3Module (void* libraryHandle, juce::File binaryFile)
    : handle (libraryHandle), binary (std::move (binaryFile))
{
}

// The checks run in order, and every failure after dlopen closes the handle again, so a failed
// open leaves nothing loaded. RTLD_LOCAL keeps the module's symbols out of the global lookup used
// by other libraries.
std::unique_ptr<Vst3Module> Vst3Module::open (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    const auto binary = findModuleBinary (bundle);

    if (binary == juce::File())
    {
        error = "no module binary in " + bundle.getFullPathName();
        return nullptr;
    }

    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* reason = dlerror();
        error = "cannot load " + binary.getFullPathName() + ": "
                + juce::String (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }

    using EntryFunction = bool (*) (void*);
    auto* entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));

    // GetPluginFactory is only checked for here; getPluginFactory looks it up again each time it
    // is called.
    if (entry == nullptr || dlsym (handle, "GetPluginFactory") == nullptr)
    {
        error = binary.getFullPathName() + " is not a VST3 module (no ModuleEntry or GetPluginFactory)";
        dlclose (handle);
        return nullptr;
    }

    // ModuleEntry receives the dlopen handle. If it reports failure, the library is closed without
    // calling ModuleExit.
    if (! entry (handle))
    {
        error = "ModuleEntry of " + binary.getFullPathName() + " failed";
        dlclose (handle);
        return nullptr;
    }

    return std::unique_ptr<Vst3Module> (new Vst3Module (handle, binary));
}

Vst3Module::~Vst3Module()
{
    using ExitFunction = bool (*)();

    // ModuleExit is optional here, although open insists on ModuleEntry.
    if (auto* exitModule = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
        exitModule();

    dlclose (handle);
}

Steinberg::IPluginFactory* Vst3Module::getPluginFactory() const
{
    using FactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();
    // Returns null if the symbol is missing or the module's function returns null.
    auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    return getFactory != nullptr ? getFactory() : nullptr;
}

//==============================================================================
juce::String fromFixedField (const char* field, size_t size)
{
    // A fixed-size field is not null-terminated when its text fills the array, so strnlen bounds
    // the length by the field size.
    return juce::String (juce::CharPointer_UTF8 (field), strnlen (field, size));
}

juce::String fromFixedField (const Steinberg::char16* field, size_t size)
{
    juce::String result;

    // Copies UTF-16 units one by one, stopping at the first zero or at the field size, whichever
    // comes first.
    for (size_t i = 0; i < size && field[i] != 0; ++i)
        result += juce::String::charToString (static_cast<juce::juce_wchar> (field[i]));

    return result;
}

juce::String classIdToString (const Steinberg::TUID cid)
{
    // 32 hex digits for the 16-byte class ID, plus the terminator.
    Steinberg::char8 text[33] = {};
    Steinberg::FUID::fromTUID (cid).toString (text);
    return juce::String (text);
}

// The array size comes from the field's type, so every call reads at most the whole field.
template <size_t size>
static juce::String quoted (const char (&field)[size])
{
    return juce::String (fromFixedField (field, size)).quoted();
}

juce::String describeFactory (Steinberg::IPluginFactory& factory)
{
    juce::String text;
    // If the factory info is unavailable, the whole description is that single line and no classes
    // are listed.
    Steinberg::PFactoryInfo info {};

    if (factory.getFactoryInfo (&info) != Steinberg::kResultOk)
        return "factory info: not available\n";

    text << "Factory: vendor " << quoted (info.vendor) << ", url " << quoted (info.url)
         << ", email " << quoted (info.email) << ", flags " << info.flags << "\n";

    const auto numClasses = factory.countClasses();
    text << "Classes: " << numClasses << "\n";

    // The version-2 and version-3 details are printed only for factories that implement those
    // interfaces and answer the call with kResultOk.
    auto factory2 = queryInterface<Steinberg::IPluginFactory2> (factory);
    auto factory3 = queryInterface<Steinberg::IPluginFactory3> (factory);

    for (Steinberg::int32 i = 0; i < numClasses; ++i)
    {
        // The struct starts zeroed, so a class the factory fills nothing for is shown with empty
        // texts and an all-zero cid.
        Steinberg::PClassInfo basic {};
        factory.getClassInfo (i, &basic);

        text << "  [" << i << "] " << quoted (basic.name) << ", category " << quoted (basic.category)
             << "\n      cid " << classIdToString (basic.cid)
             << ", cardinality 0x" << juce::String::toHexString (basic.cardinality).toUpperCase() << "\n";

        Steinberg::PClassInfo2 info2 {};

        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
            text << "      classFlags " << (int) info2.classFlags
                 << ", subCategories " << quoted (info2.subCategories)
                 << ", vendor " << quoted (info2.vendor)
                 << ", version " << quoted (info2.version)
                 << ", sdkVersion " << quoted (info2.sdkVersion) << "\n";

        Steinberg::PClassInfoW infoW {};

        if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == Steinberg::kResultOk)
            text << "      unicode name " << fromFixedField (infoW.name, std::size (infoW.name)).quoted()
                 << ", vendor " << fromFixedField (infoW.vendor, std::size (infoW.vendor)).quoted()
                 << ", version " << fromFixedField (infoW.version, std::size (infoW.version)).quoted()
                 << "\n";
    }

    return text;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle,
                                                           double sampleRate, int blockSize,
                                                           juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    // JUCE scans the bundle; when it holds several classes, only the first description found is
    // instantiated.
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);

    // Creation can fail without JUCE setting a message, so this keeps the caller from getting an
    // empty error.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in in " + bundle.getFullPathName() + " could not be created";

    return instance;
}

Steinberg::Vst::ParamID hostIdForParameterId (const juce::String& parameterId)
{
    // JUCE's VST3 client hashes the ID string and clears the sign bit, because some hosts
    // cannot handle negative parameter IDs.
    auto id = static_cast<Steinberg::Vst::ParamID> (parameterId.hashCode());
    // The result lies in 0 to 0x7fffffff.
    return id & 0x7fffffffu;
}

Steinberg::Vst::ParamID hostIdOf (const juce::AudioProcessorParameter& parameter)
{
    // A hosted parameter's ID string is read as a decimal number, giving the host ID. Any other
    // parameter gets 0xffffffff, which hostIdForParameterId can never return, so the hashed lookup
    // never matches it.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return static_cast<Steinberg::Vst::ParamID> (hosted->getParameterID().getLargeIntValue());

    return 0xffffffffu;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Three passes, in order of priority: the hash of the text as a string parameter ID, then the
    // text as a literal host ID when it is all digits, then the display name ignoring case. For
    // example "1234" is tried as the hash of "1234" before being taken as host ID 1234.
    const auto& parameters = plugin.getParameters();
    const auto hashed = hostIdForParameterId (id);

    for (auto* parameter : parameters)
        if (hostIdOf (*parameter) == hashed)
            return parameter;

    if (id.isNotEmpty() && id.containsOnly ("0123456789"))
        for (auto* parameter : parameters)
            if (juce::String (hostIdOf (*parameter)) == id)
                return parameter;

    for (auto* parameter : parameters)
        if (parameter->getName (1024).equalsIgnoreCase (id))
            return parameter;

    return nullptr;
}

static bool parseNumber (const juce::String& text, double& number)
{
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty())
        return false;

    char* end = nullptr;
    number = std::strtod (trimmed.c_str(), &end);
    // The whole trimmed text must be consumed, so "1.5dB" fails. isfinite rejects "inf" and "nan".
    return end == trimmed.c_str() + trimmed.size() && std::isfinite (number);
}

bool normalisedValueFor (const juce::AudioProcessorParameter& parameter, const juce::String& valueText,
                         float& normalised, juce::String& error)
{
    const auto text = valueText.trim();
    const auto name = parameter.getName (1024);

    // A text the parameter shows itself (a choice, "On", an exact number) wins, so a choice
    // whose texts are numbers ("3") picks that choice rather than the index.
    const auto fromText = parameter.getValueForText (text);

    // Runs the text through getValueForText and back through getText. If the shown text matches,
    // ignoring case, that value is used without any numeric check.
    if (parameter.getText (fromText, 1024).trim().equalsIgnoreCase (text))
    {
        normalised = fromText;
        return true;
    }

    double number = 0.0;

    if (! parseNumber (text, number))
    {
        error = "'" + text + "' is not a value of " + name;
        return false;
    }

    if (parameter.isDiscrete())
    {
        // For a discrete parameter the number is a step index. With 4 steps, lastIndex is 3 and
        // "2" maps to 2/3, about 0.667. Fewer than two steps, fractions, negatives and indices
        // above lastIndex are refused.
        const auto lastIndex = parameter.getNumSteps() - 1;

        if (lastIndex < 1 || number != std::floor (number) || number < 0.0 || number > lastIndex)
        {
            error = "'" + text + "' is not a value of " + name + " (index 0 to " + juce::String (lastIndex) + ")";
            return false;
        }

        normalised = (float) (number / lastIndex);
        return true;
    }

    // The range ends are the numbers shown at 0 and 1; jmin and jmax also accept a range that runs
    // downwards. The tolerance is one millionth of the span, at least 1e-6. For 20 to 20000 it is
    // about 0.02.
    const auto low  = parameter.getText (0.0f, 1024).getDoubleValue();
    const auto high = parameter.getText (1.0f, 1024).getDoubleValue();
    const auto tolerance = 1.0e-6 * juce::jmax (1.0, std::abs (high - low));

    if (number < juce::jmin (low, high) - tolerance || number > juce::jmax (low, high) + tolerance)
    {
        error = "'" + text + "' is outside the range of " + name + " ("
                + parameter.getText (0.0f, 1024) + " to " + parameter.getText (1.0f, 1024) + ")";
        return false;
    }

    // Once the number is known to be in range, the parameter's own text-to-value conversion
    // decides the normalised result.
    normalised = fromText;
    return true;
}

juce::String describeParameters (juce::AudioPluginInstance& plugin, bool defaults)
{
    juce::String text;
    const auto& parameters = plugin.getParameters();
    const auto* bypass = plugin.getBypassParameter();

    // Each row holds the index, host ID, quoted name, the normalised value (current or default) to
    // 7 decimals, and the display text with its label.
    text << "Parameters (" << parameters.size() << "):" << "\n"
         << "  index  host ID     name                 " << (defaults ? "default" : "value  ")
         << "     text" << "\n";

    // JUCE's VST3 client adds 2080 hidden MIDI-controller parameters (16 channels x 130
    // controllers) to a plug-in that takes MIDI; one summary line stands for them.
    auto isMidiControllerParameter = [] (const juce::AudioProcessorParameter& parameter)
    {
        // Both conditions must hold, so an automatable parameter whose name starts with "MIDI CC "
        // still gets its own row.
        return ! parameter.isAutomatable() && parameter.getName (1024).startsWith ("MIDI CC ");
    };

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];

        if (isMidiControllerParameter (*parameter))
        {
            auto last = i;

            // Extends the run over consecutive controller parameters only. Setting i to last lets
            // the loop's increment resume after the run.
            while (last + 1 < parameters.size() && isMidiControllerParameter (*parameters[last + 1]))
                ++last;

            text << "  " << juce::String (i).paddedLeft (' ', 5) << "  ... " << (last - i + 1)
                 << " MIDI-controller parameters of the framework, indices " << i << " to " << last
                 << ", not automatable\n";
            i = last;
            continue;
        }

        const auto value = defaults ? parameter->getDefaultValue() : parameter->getValue();
        auto shown = parameter->getText (value, 1024);

        if (parameter->getLabel().isNotEmpty())
            shown << " " << parameter->getLabel();

        text << "  " << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 5)
             << "  " << juce::String (hostIdOf (*parameter)).paddedRight (' ', 10)
             << "  " << parameter->getName (1024).quoted().paddedRight (' ', 19)
             << "  " << juce::String (value, 7)
             << "  " << shown.quoted();

        if (parameter == bypass)
            text << "  [host bypass]";

        if (! parameter->isAutomatable())
            text << "  [not automatable]";

        text << "\n";
    }

    return text;
}

int queryLatencySamples (juce::AudioPluginInstance& plugin)
{
    // Visits the instance's extensions to reach the VST3 component and asks its IAudioProcessor
    // for the latency it reports now. Other formats, or a component without that interface, fall
    // back to the value the instance holds.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    plugin.getExtensions (finder);

    if (finder.component != nullptr)
        if (auto processor = queryInterface<Steinberg::Vst::IAudioProcessor> (*finder.component))
            return (int) processor->getLatencySamples();

    return plugin.getLatencySamples();
}

static juce::AudioProcessor::BusesLayout mainLayout (const juce::AudioChannelSet& in,
                                                     const juce::AudioChannelSet& out)
{
    // One input and one output bus; any further buses are absent from the layout that is checked
    // or set.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

bool supportsLayout (juce::AudioPluginInstance& plugin,
                     const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    return plugin.checkBusesLayoutSupported (mainLayout (in, out));
}

bool setMainLayout (juce::AudioPluginInstance& plugin, int numChannels)
{
    // The same canonical set goes on input and output, for example 1 gives mono and 2 gives
    // stereo.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    return plugin.setBusesLayout (mainLayout (set, set));
}

//==============================================================================
bool parseNoteNumber (const juce::String& text, int& noteNumber)
{
    // Takes either a plain number of up to three digits, at most 127, or a note name. A note name
    // is a letter, an optional # or lower-case b, and an octave of one or two digits with an
    // optional minus sign. The MIDI number is (octave + 1) * 12 + semitone, so C4 is 60, A4 is 69,
    // C-1 is 0 and G9 is 127.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    if (trimmed.containsOnly ("0123456789"))
    {
        noteNumber = trimmed.getIntValue();
        return trimmed.length() <= 3 && noteNumber <= 127;
    }

    // A letter's index in this string is its semitone (C 0, D 2, E 4, F 5, G 7, A 9, B 11). The
    // blanks hold the places in between, which is why a blank found there must be rejected.
    static const juce::String letters ("C D EF G A B");
    const auto semitone = letters.indexOfChar (juce::CharacterFunctions::toUpperCase (trimmed[0]));

    if (semitone < 0 || trimmed[0] == ' ')
        return false;

    auto rest = trimmed.substring (1);
    auto note = semitone;

    // Only lower-case b is a flat, so "Bb3" is B flat in octave 3. A sharp or flat can push a note
    // past the ends, and the final range check catches it, for example "Cb-1" gives -1.
    if (rest.startsWithChar ('#'))      { ++note; rest = rest.substring (1); }
    else if (rest.startsWithChar ('b')) { --note; rest = rest.substring (1); }

    const auto octaveText = rest.startsWithChar ('-') ? rest.substring (1) : rest;

    if (octaveText.isEmpty() || octaveText.length() > 2 || ! octaveText.containsOnly ("0123456789"))
        return false;

    // Reads rest, not octaveText, so the minus sign is kept.
    const auto octave = rest.getIntValue();
    noteNumber = (octave + 1) * 12 + note;
    return noteNumber >= 0 && noteNumber <= 127;
}

RenderResult processBuffer (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& io,
                            double sampleRate, int blockSize, const std::vector<NoteEvent>& notes)
{
    // Renders in place in blocks of blockSize, and the last block may be short. For example 1000
    // samples at 256 give blocks of 256, 256, 256 and 232.
    RenderResult result;
    const auto numSamples = io.getNumSamples();
    const auto numChannels = io.getNumChannels();
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        // Refers to io's own memory from sample start, so the plug-in writes straight into io.
        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), numChannels, start, length);

        midi.clear();

        for (const auto& note : notes)
        {
            // Note times are rounded to the nearest sample, and each note-on is placed at its
            // offset inside the block that contains it. Notes outside the buffer are never sent,
            // and no note-offs are sent.
            const auto position = (int) std::llround (note.seconds * sampleRate);

            if (position >= start && position < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.noteNumber, (juce::uint8) 100),
                               position - start);
        }

        plugin.processBlock (block, midi);

        // The latency is read once, after the first block has been processed.
        if (start == 0)
            result.latencySamples = queryLatencySamples (plugin);
    }

    double sumOfSquares = 0.0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = io.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            result.peak = juce::jmax (result.peak, std::abs (samples[i]));
            sumOfSquares += (double) samples[i] * samples[i];
        }
    }

    // An empty buffer leaves rms at its initial value, which avoids dividing by zero.
    if (numSamples > 0 && numChannels > 0)
        result.rms = (float) std::sqrt (sumOfSquares / ((double) numSamples * numChannels));

    return result;
}

void fillTone (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, float amplitude)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The phase is computed from the absolute sample index rather than accumulated, so the
        // tone starts at 0 and rounding does not pile up. Every channel gets the same value.
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        const auto value = amplitude * (float) std::sin (phase);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, value);
    }
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
              juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such input file: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Any format registerBasicFormats knows is accepted, not only WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
    {
        error = "cannot read audio from " + file.getFullPathName();
        return false;
    }

    // The buffer is sized with an int, so longer inputs are refused instead of being truncated.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "input is too long: " + file.getFullPathName();
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    buffer.setSize ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
               juce::String& error)
{
    // The old file is deleted first because an output stream on an existing file would leave its
    // tail behind a shorter new recording.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }

    // The release comes only after the writer exists. If createWriterFor fails, the unique_ptr
    // still frees the stream.
    stream.release(); // the writer owns it now

    // On failure the writer is destroyed on return, which leaves whatever part of the file was
    // already written.
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }

    return true;
}

} // namespace qvhost
