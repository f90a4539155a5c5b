#pragma once

// Hosting code shared by qvhost and the host tests: loading a VST3 bundle the way a
// DAW does (directly through the module's factory, or through JUCE's VST3 hosting),
// finding parameters by ID, rendering audio through an instance and saving state.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter",
                                     "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wsign-conversion", "-Wconversion")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <memory>
#include <vector>

namespace qvhost
{

//==============================================================================
// The shared object inside a bundle: Contents/x86_64-linux/<bundle name>.so (or the
// only .so there). A path that is itself a file is taken as the binary.
juce::File findModuleBinary (const juce::File& bundle);

// A VST3 module opened as a Linux host does: dlopen, then ModuleEntry with the
// library handle; ModuleExit and dlclose when destroyed.
class Vst3Module
{
public:
    static std::unique_ptr<Vst3Module> open (const juce::File& bundle, juce::String& error);
    ~Vst3Module();

    // Calls the module's GetPluginFactory; the caller owns the returned reference.
    Steinberg::IPluginFactory* getPluginFactory() const;

    void* getLibraryHandle() const noexcept { return handle; }
    const juce::File& getBinary() const noexcept { return binary; }

private:
    Vst3Module (void* libraryHandle, juce::File binaryFile);

    void* handle = nullptr;
    juce::File binary;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

// Releases a Steinberg interface when it goes out of scope.
struct ReleaseInterface
{
    void operator() (Steinberg::FUnknown* object) const { if (object != nullptr) object->release(); }
};

template <typename Interface>
using InterfacePtr = std::unique_ptr<Interface, ReleaseInterface>;

// Queries an interface; null when the object does not implement it.
template <typename Interface>
InterfacePtr<Interface> queryInterface (Steinberg::FUnknown& object)
{
    void* result = nullptr;

    if (object.queryInterface (Interface::iid, &result) != Steinberg::kResultOk)
        return {};

    return InterfacePtr<Interface> (static_cast<Interface*> (result));
}

// A fixed-size text field of the SDK's info records as a string.
juce::String fromFixedField (const char* field, size_t size);
juce::String fromFixedField (const Steinberg::char16* field, size_t size);

// The SDK's string form of a class ID (32 upper-case hex digits).
juce::String classIdToString (const Steinberg::TUID cid);

// Human-readable dump of the factory information and every class it lists.
juce::String describeFactory (Steinberg::IPluginFactory& factory);

//==============================================================================
// Loads the first plug-in of a .vst3 bundle through JUCE's VST3 hosting.
// Returns null and fills error when the bundle does not load.
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle,
                                                           double sampleRate, int blockSize,
                                                           juce::String& error);

// The VST3 host ID a JUCE plug-in derives from a parameter ID string (its 32-bit
// string hash with the top bit cleared).
Steinberg::Vst::ParamID hostIdForParameterId (const juce::String& parameterId);

// Finds a hosted parameter by parameter ID string (through the derived host ID), by its
// numeric host ID, or by its name (ignoring case). Null when nothing matches.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin,
                                              const juce::String& id);

// The numeric VST3 host ID of a hosted parameter.
Steinberg::Vst::ParamID hostIdOf (const juce::AudioProcessorParameter& parameter);

// Converts a value in the parameter's own units (a number, a choice text or an on/off
// text; a choice or switch also takes its 0-based index) to the normalised value.
// Fails for text the parameter cannot show and for numbers outside its range.
bool normalisedValueFor (const juce::AudioProcessorParameter& parameter,
                         const juce::String& valueText, float& normalised,
                         juce::String& error);

// One line per hosted parameter: index, host ID, name, normalised value and its text,
// for either the defaults or the current values.
juce::String describeParameters (juce::AudioPluginInstance& plugin, bool defaults);

// The latency the plug-in's IAudioProcessor reports right now, read directly (JUCE's
// cached value follows only after the host's message loop has run).
int queryLatencySamples (juce::AudioPluginInstance& plugin);

// Asks the plug-in whether it takes the given main input and output channel sets,
// leaving its current layout in place.
bool supportsLayout (juce::AudioPluginInstance& plugin,
                     const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);

// Switches both main buses to mono or stereo; false when the plug-in refuses.
bool setMainLayout (juce::AudioPluginInstance& plugin, int numChannels);

//==============================================================================
struct NoteEvent
{
    int noteNumber = 60;
    double seconds = 0.0;
};

// A note as a MIDI number (0-127) or a name such as "A2", "C#3", "Eb4" (C4 = 60).
bool parseNoteNumber (const juce::String& text, int& noteNumber);

struct RenderResult
{
    int latencySamples = 0;
    float peak = 0.0f;
    float rms = 0.0f;
};

// Runs the prepared plug-in over the whole of io in blocks of blockSize (in place),
// sending a note-on of velocity 100 at each note's time. The latency is read after
// the first block.
RenderResult processBuffer (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& io,
                            double sampleRate, int blockSize,
                            const std::vector<NoteEvent>& notes);

// A sine test tone at the given level (linear amplitude) on every channel.
void fillTone (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency,
               float amplitude);

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
              juce::String& error);

// Writes 32-bit float WAV so that nothing the plug-in produces is clipped.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer,
               double sampleRate, juce::String& error);

} // namespace qvhost
