// The built bundle driven the way the SDK's validator and real DAWs drive it: component
// and controller through the factory and the VST3 interfaces alone, with our own
// parameter queues, streams and component handler. These tests look for crashes, hangs,
// non-finite output and lost state across the calls hosts actually make.
#include "HostTestSupport.h"

#include "common/AllocationCounting.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host application every instance is initialised with. The plug-in may keep
// references to it past any single test, so it lives as long as the process.
FUnknown* hostContext()
{
    static auto* host = new HostApplication();
    return host;
}

//==============================================================================
// Host-side objects that the tests own for the plug-in's whole life, answering one
// interface. Their reference counts are not used to free them, as with a DAW's own
// stack-held queues.
template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        QUERY_INTERFACE (queried, obj, FUnknown::iid, Interface)
        QUERY_INTERFACE (queried, obj, Interface::iid, Interface)
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class ParamQueue final : public HostObject<IParamValueQueue>
{
public:
    explicit ParamQueue (ParamID idIn) : id (idIn) {}

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

private:
    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParamChanges final : public HostObject<IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = getParameterCount();
        queues.push_back (std::make_unique<ParamQueue> (id));
        return queues.back().get();
    }

    // Appends one point to the queue of the given parameter.
    ParamChanges& add (ParamID id, int32 offset, ParamValue value)
    {
        int32 unused = 0;
        addParameterData (id, unused)->addPoint (offset, value, unused);
        return *this;
    }

private:
    std::vector<std::unique_ptr<ParamQueue>> queues;
};

// Counts what the controller asks of its host. restartComponent arrives on the
// plug-in's own message thread, so the counters are atomic.
class ComponentHandler final : public HostObject<IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & kLatencyChanged) != 0)
            ++latencyChanges;

        if ((flags & kParamValuesChanged) != 0)
            ++valueChanges;

        return kResultOk;
    }

    std::atomic<int> latencyChanges { 0 }, valueChanges { 0 };
};

//==============================================================================
// Channel data for one bus, kept separate for input and output as most hosts do.
struct BusData
{
    BusData (int numChannels, int numSamples)
        : samples ((size_t) numChannels, std::vector<float> ((size_t) juce::jmax (1, numSamples), 0.0f))
    {
        for (auto& channel : samples)
            pointers.push_back (channel.data());

        bus.numChannels = numChannels;
        bus.silenceFlags = 0;
        bus.channelBuffers32 = pointers.data();
    }

    void fillNoise (juce::Random& random, int numSamples, float amplitude = 0.5f)
    {
        for (auto& channel : samples)
            for (int i = 0; i < numSamples; ++i)
                channel[(size_t) i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }

    void fill (float value)
    {
        for (auto& channel : samples)
            std::fill (channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    AudioBusBuffers bus {};
};

// Finite and within a bound no sane setting of a wave folder exceeds; returns the peak.
float expectFiniteAndBounded (const BusData& out, int numSamples, const std::string& where)
{
    float peak = 0.0f;

    for (size_t c = 0; c < out.samples.size(); ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = out.samples[c][(size_t) i];

            if (! std::isfinite (x))
            {
                ADD_FAILURE() << where << ": sample " << i << " of channel " << c << " is " << x;
                return peak;
            }

            peak = std::max (peak, std::abs (x));
        }
    }

    EXPECT_LT (peak, 16.0f) << where;
    return peak;
}

//==============================================================================
// One plug-in instance as a host holds it: the component with its processor, the
// controller, both connected, and the host's component handler on the controller.
// Torn down in reverse order of creation, as hosts do.
class Instance
{
public:
    Instance (IPluginFactory& factory, bool withController = true)
    {
        PClassInfo info {};
        EXPECT_EQ (factory.getClassInfo (0, &info), kResultOk);
        EXPECT_STREQ (info.category, kVstAudioEffectClass);

        void* object = nullptr;
        EXPECT_EQ (factory.createInstance (info.cid, IComponent::iid, &object), kResultOk);
        component.reset (static_cast<IComponent*> (object));

        if (component == nullptr)
            return;

        EXPECT_EQ (component->initialize (hostContext()), kResultOk);

        // Hosts switch on every bus they use; an inactive output is left untouched.
        for (const auto media : { kAudio, kEvent })
            for (const auto direction : { kInput, kOutput })
                for (int32 bus = 0; bus < component->getBusCount (media, direction); ++bus)
                    EXPECT_EQ (component->activateBus (media, direction, bus, true), kResultTrue);

        processor = qvhost::queryInterface<IAudioProcessor> (*component);
        EXPECT_NE (processor, nullptr);

        if (! withController)
            return;

        TUID controllerClass {};
        EXPECT_EQ (component->getControllerClassId (controllerClass), kResultTrue);

        object = nullptr;
        EXPECT_EQ (factory.createInstance (controllerClass, IEditController::iid, &object), kResultOk);
        controller.reset (static_cast<IEditController*> (object));

        if (controller == nullptr)
            return;

        EXPECT_EQ (controller->initialize (hostContext()), kResultOk);
        EXPECT_EQ (controller->setComponentHandler (&handler), kResultTrue);

        componentPoint = qvhost::queryInterface<IConnectionPoint> (*component);
        controllerPoint = qvhost::queryInterface<IConnectionPoint> (*controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            EXPECT_EQ (componentPoint->connect (controllerPoint.get()), kResultTrue);
            EXPECT_EQ (controllerPoint->connect (componentPoint.get()), kResultTrue);
        }
    }

    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }

        componentPoint.reset();
        controllerPoint.reset();

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            EXPECT_EQ (controller->terminate(), kResultOk);
            controller.reset();
        }

        processor.reset();

        if (component != nullptr)
        {
            EXPECT_EQ (component->terminate(), kResultOk);
            component.reset();
        }
    }

    bool isComplete() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // The host ID of the parameter with this title; the host bypass is the one flagged
    // kIsBypass, the plug-in's own "Bypass" the one that is not.
    ParamID paramId (const char* title, bool hostBypass = false) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info {};

            if (controller->getParameterInfo (i, info) != kResultOk)
                continue;

            const bool isBypass = (info.flags & ParameterInfo::kIsBypass) != 0;

            if (qvhost::fromFixedField (info.title, std::size (info.title)) == title && isBypass == hostBypass)
                return info.id;
        }

        ADD_FAILURE() << "no parameter titled " << title;
        return kNoParamId;
    }

    tresult setup (double sampleRate, int maxBlock, int numChannels = 2)
    {
        SpeakerArrangement arrangement = numChannels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        EXPECT_EQ (processor->setBusArrangements (&arrangement, 1, &arrangement, 1), kResultTrue);

        ProcessSetup setup { kRealtime, kSample32, maxBlock, sampleRate };
        return processor->setupProcessing (setup);
    }

    void start()
    {
        EXPECT_EQ (component->setActive (true), kResultOk);
        EXPECT_EQ (processor->setProcessing (true), kResultOk);
    }

    void stop()
    {
        EXPECT_EQ (processor->setProcessing (false), kResultOk);
        EXPECT_EQ (component->setActive (false), kResultOk);
    }

    tresult process (BusData* in, BusData* out, int numSamples, ParamChanges* changes = nullptr)
    {
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = in != nullptr ? 1 : 0;
        data.numOutputs = out != nullptr ? 1 : 0;
        data.inputs = in != nullptr ? &in->bus : nullptr;
        data.outputs = out != nullptr ? &out->bus : nullptr;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    juce::MemoryBlock componentState() const
    {
        MemoryStream stream;
        EXPECT_EQ (component->getState (&stream), kResultOk);
        return { stream.getData(), (size_t) stream.getSize() };
    }

    tresult restore (const void* data, size_t size)
    {
        MemoryStream stream;
        fillStream (stream, data, size);
        return component->setState (&stream);
    }

    // The framework's controller answers kNotImplemented from its base class here,
    // having taken the values already; only a crash or hang would be a fault.
    void handStateToController (const juce::MemoryBlock& state)
    {
        MemoryStream stream;
        fillStream (stream, state.getData(), state.getSize());
        controller->setComponentState (&stream);
    }

    static void fillStream (MemoryStream& stream, const void* data, size_t size)
    {
        int32 written = 0;

        if (size > 0)
            stream.write (const_cast<void*> (data), (int32) size, &written);

        stream.seek (0, IBStream::kIBSeekSet, nullptr);
    }

    // Declared before the interfaces that hold it, so it outlives the controller.
    ComponentHandler handler;

    qvhost::InterfacePtr<IComponent> component;
    qvhost::InterfacePtr<IAudioProcessor> processor;
    qvhost::InterfacePtr<IEditController> controller;
    qvhost::InterfacePtr<IConnectionPoint> componentPoint, controllerPoint;
};

// Waits for the plug-in's message thread to deliver something, at most two seconds.
template <typename Predicate>
bool waitFor (Predicate&& predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    while (! predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// The normalised values of the three "Oversample" choices: OFF, 2X, 4X.
constexpr double oversampleChoices[] = { 0.0, 0.5, 1.0 };

//==============================================================================
class Validator : public hosttest::OpenModule
{
protected:
    void SetUp() override
    {
        OpenModule::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        if (auto factory3 = qvhost::queryInterface<IPluginFactory3> (*factory))
            factory3->setHostContext (hostContext());
    }

    std::unique_ptr<Instance> makeInstance()
    {
        auto instance = std::make_unique<Instance> (*factory);
        EXPECT_TRUE (instance->isComplete());
        return instance;
    }
};

//==============================================================================
TEST_F (Validator, CreatesConnectsAndTearsDownInstancesRepeatedly)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto instance = makeInstance();
        ASSERT_TRUE (instance->isComplete());
        ASSERT_NE (instance->componentPoint, nullptr);
        ASSERT_NE (instance->controllerPoint, nullptr);

        // 31 parameters, the host bypass, then the framework's MIDI-controller parameters.
        EXPECT_GE (instance->controller->getParameterCount(), 32);

        // A connected controller takes the component's state as hosts hand it over.
        instance->handStateToController (instance->componentState());

        // Every few rounds the instance also runs, so teardown meets a prepared processor.
        if (round % 5 == 0)
        {
            ASSERT_EQ (instance->setup (48000.0, 256), kResultOk);
            instance->start();
            BusData in (2, 256), out (2, 256);
            juce::Random random (round);
            in.fillNoise (random, 256);
            EXPECT_EQ (instance->process (&in, &out, 256), kResultOk);
            expectFiniteAndBounded (out, 256, "running instance");
            instance->stop();
        }
    }

    // Two instances alive at once, released in the order they were made.
    auto first = makeInstance();
    auto second = makeInstance();
    first.reset();
    ASSERT_TRUE (second->isComplete());
    EXPECT_GE (second->controller->getParameterCount(), 32);
}

//==============================================================================
struct ArrangementCase
{
    SpeakerArrangement in, out;
    tresult expected;
};

TEST_F (Validator, BusArrangementsAcceptMatchingMonoOrStereoAndStillProcessAfterARefusal)
{
    const ArrangementCase cases[] = {
        { SpeakerArr::kStereo, SpeakerArr::kStereo, kResultTrue },
        { SpeakerArr::kMono,   SpeakerArr::kMono,   kResultTrue },
        { SpeakerArr::kMono,   SpeakerArr::kStereo, kResultFalse },
        { SpeakerArr::kStereo, SpeakerArr::kMono,   kResultFalse },
        { SpeakerArr::k51,     SpeakerArr::k51,     kResultFalse },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("arrangement " + std::to_string (c.in) + " -> " + std::to_string (c.out));
        auto instance = makeInstance();
        ASSERT_TRUE (instance->isComplete());

        auto in = c.in, out = c.out;
        EXPECT_EQ (instance->processor->setBusArrangements (&in, 1, &out, 1), c.expected);

        // Whatever the answer, the host then processes with the arrangement the plug-in
        // reports, which must be one it takes.
        SpeakerArrangement actualIn = 0, actualOut = 0;
        ASSERT_EQ (instance->processor->getBusArrangement (kInput, 0, actualIn), kResultTrue);
        ASSERT_EQ (instance->processor->getBusArrangement (kOutput, 0, actualOut), kResultTrue);
        EXPECT_EQ (actualIn, actualOut);

        if (c.expected == kResultTrue)
        {
            EXPECT_EQ (actualIn, c.in);
        }

        const auto channels = SpeakerArr::getChannelCount (actualIn);
        ASSERT_TRUE (channels == 1 || channels == 2) << channels;

        ProcessSetup setup { kRealtime, kSample32, 512, 48000.0 };
        ASSERT_EQ (instance->processor->setupProcessing (setup), kResultOk);
        instance->start();

        BusData inData (channels, 512), outData (channels, 512);
        juce::Random random (7);

        for (int block = 0; block < 8; ++block)
        {
            inData.fillNoise (random, 512);
            ASSERT_EQ (instance->process (&inData, &outData, 512), kResultOk);
            expectFiniteAndBounded (outData, 512, "block " + std::to_string (block));
        }

        instance->stop();
    }
}

//==============================================================================
// Every announced rate and maximum block size, at each oversampling choice, with
// blocks of 0, 1, odd and full length; output must stay finite, and a 0-sample call
// must leave the host's buffers alone.
TEST_F (Validator, ProcessesEveryRateBlockSizeAndOversamplingChoice)
{
    const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int maxBlocks[] = { 1, 64, 512, 4096 };
    constexpr float untouched = 12345.0f;

    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());
    const auto oversample = instance->paramId ("Oversample");
    juce::Random random (42);
    float loudest = 0.0f;

    for (const auto rate : sampleRates)
    {
        for (const auto maxBlock : maxBlocks)
        {
            ASSERT_EQ (instance->setup (rate, maxBlock), kResultOk);
            instance->start();

            const int schedule[] = { 0, 1, maxBlock, juce::jmax (1, maxBlock / 3), maxBlock, 0,
                                     juce::jmax (1, maxBlock - 1), 1, maxBlock };

            for (const auto choice : oversampleChoices)
            {
                SCOPED_TRACE ("rate " + std::to_string (rate) + ", max block " + std::to_string (maxBlock)
                              + ", oversample " + std::to_string (choice));
                BusData in (2, maxBlock), out (2, maxBlock);
                bool first = true;

                for (const auto n : schedule)
                {
                    ParamChanges changes;

                    if (first && n > 0)
                    {
                        changes.add (oversample, 0, choice);
                        first = false;
                    }

                    in.fillNoise (random, n);
                    out.fill (untouched);
                    ASSERT_EQ (instance->process (&in, &out, n, &changes), kResultOk);

                    if (n == 0)
                    {
                        EXPECT_EQ (out.samples[0][0], untouched);
                        EXPECT_EQ (out.samples[1][0], untouched);
                    }

                    loudest = std::max (loudest, expectFiniteAndBounded (out, n, "block of " + std::to_string (n)));
                }
            }

            instance->stop();
        }
    }

    RecordProperty ("loudestSample", std::to_string (loudest));
}

//==============================================================================
// A parameter flush (no audio buses, no samples) applies the change, and the next
// audio block reports the latency of the new choice.
TEST_F (Validator, ParameterFlushWithoutAudioAppliesTheChange)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());
    ASSERT_EQ (instance->setup (48000.0, 512), kResultOk);
    instance->start();

    BusData in (2, 512), out (2, 512);
    ASSERT_EQ (instance->process (&in, &out, 512), kResultOk);
    EXPECT_EQ (instance->processor->getLatencySamples(), 196u);   // the default, 4X

    ParamChanges changes;
    changes.add (instance->paramId ("Oversample"), 0, 0.0);
    EXPECT_EQ (instance->process (nullptr, nullptr, 0, &changes), kResultOk);

    ASSERT_EQ (instance->process (&in, &out, 512), kResultOk);
    EXPECT_EQ (instance->processor->getLatencySamples(), 192u);
    instance->stop();
}

//==============================================================================
// Silent input flagged as such, and a deactivated input bus whose channel pointers
// are null or which the host leaves out altogether.
TEST_F (Validator, SilenceFlagsAndDeactivatedInputBusProcessCleanly)
{
    {
        SCOPED_TRACE ("silence flags");
        auto instance = makeInstance();
        ASSERT_TRUE (instance->isComplete());
        ASSERT_EQ (instance->setup (44100.0, 512), kResultOk);
        instance->start();

        BusData in (2, 512), out (2, 512);
        in.fill (0.0f);
        in.bus.silenceFlags = 0x3;

        for (int block = 0; block < 20; ++block)
        {
            ASSERT_EQ (instance->process (&in, &out, 512), kResultOk);
            expectFiniteAndBounded (out, 512, "silent block " + std::to_string (block));
        }

        instance->stop();
    }

    for (const bool leaveBusOut : { false, true })
    {
        SCOPED_TRACE (leaveBusOut ? "input bus left out" : "input bus with null channels");
        auto instance = makeInstance();
        ASSERT_TRUE (instance->isComplete());
        ASSERT_EQ (instance->setup (48000.0, 512), kResultOk);
        ASSERT_EQ (instance->component->activateBus (kAudio, kInput, 0, false), kResultTrue);
        instance->start();

        BusData in (2, 512), out (2, 512);
        std::fill (in.pointers.begin(), in.pointers.end(), nullptr);
        juce::Random random (3);

        for (int block = 0; block < 20; ++block)
        {
            out.fillNoise (random, 512);   // stale host memory must not leak through as NaN
            ASSERT_EQ (instance->process (leaveBusOut ? nullptr : &in, &out, 512), kResultOk);
            expectFiniteAndBounded (out, 512, "block " + std::to_string (block));
        }

        instance->stop();
    }
}

//==============================================================================
// Sample-accurate automation with several points per block on the mix, folding,
// feedback, both bypasses and the oversampling choice, at block sizes that vary.
TEST_F (Validator, DenseAutomationKeepsOutputFinite)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());

    const ParamID automated[] = {
        instance->paramId ("Dry/Wet"),
        instance->paramId ("Folds"),
        instance->paramId ("Feedback"),
        instance->paramId ("Bypass"),
        instance->paramId ("Bypass", true),
        instance->paramId ("Oversample"),
    };

    for (const auto id : automated)
        ASSERT_NE (id, kNoParamId);

    constexpr int maxBlock = 512;
    ASSERT_EQ (instance->setup (96000.0, maxBlock), kResultOk);
    instance->start();

    BusData in (2, maxBlock), out (2, maxBlock);
    juce::Random random (1234);
    float loudest = 0.0f;

    for (int block = 0; block < 300; ++block)
    {
        const int n = 1 + random.nextInt (maxBlock);
        ParamChanges changes;

        for (const auto id : automated)
        {
            const int points = 1 + random.nextInt (4);
            int offset = 0;

            for (int p = 0; p < points && offset < n; ++p)
            {
                changes.add (id, offset, random.nextDouble());
                offset += 1 + random.nextInt (n);
            }
        }

        // Full feedback and many folds now and then, the combination most likely to blow up.
        if (block % 7 == 0)
            changes.add (automated[1], n - 1, 1.0).add (automated[2], n - 1, 1.0);

        in.fillNoise (random, n, block % 11 == 0 ? 1.0f : 0.5f);
        ASSERT_EQ (instance->process (&in, &out, n, &changes), kResultOk);
        loudest = std::max (loudest, expectFiniteAndBounded (out, n, "block " + std::to_string (block)));

        if (HasFailure())
            break;
    }

    instance->stop();
    RecordProperty ("loudestSample", std::to_string (loudest));
}

//==============================================================================
// The framework's bypass passes the input straight through: no processing and no
// latency compensation, even while the plug-in reports 196 samples at 4X. Checked
// with separate buffers and with the host processing in place.
TEST_F (Validator, HostBypassPassesInputThroughUnchanged)
{
    for (const bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "separate buffers");
        auto instance = makeInstance();
        ASSERT_TRUE (instance->isComplete());
        const auto bypass = instance->paramId ("Bypass", true);
        ASSERT_EQ (instance->setup (48000.0, 512), kResultOk);
        instance->start();

        BusData in (2, 512), out (2, 512);
        juce::Random random (99);

        // One processed block first, so that the latency is reported.
        in.fillNoise (random, 512);
        ASSERT_EQ (instance->process (&in, &out, 512), kResultOk);
        EXPECT_EQ (instance->processor->getLatencySamples(), 196u);

        for (int block = 0; block < 10; ++block)
        {
            const int n = block == 0 ? 512 : 1 + random.nextInt (512);
            in.fillNoise (random, n);
            const auto expected = in.samples;

            ParamChanges changes;

            if (block == 0)
                changes.add (bypass, 0, 1.0);

            ASSERT_EQ (instance->process (&in, inPlace ? &in : &out, n, &changes), kResultOk);
            const auto& result = inPlace ? in.samples : out.samples;

            for (size_t c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (result[c][(size_t) i], expected[c][(size_t) i])
                        << "block " << block << ", channel " << c << ", sample " << i;
        }

        // Leaving bypass processes again.
        ParamChanges off;
        off.add (bypass, 0, 0.0);
        in.fillNoise (random, 512);
        ASSERT_EQ (instance->process (&in, &out, 512, &off), kResultOk);
        expectFiniteAndBounded (out, 512, "after bypass");
        instance->stop();
    }
}

//==============================================================================
class ValidatorState : public Validator
{
protected:
    // An instance moved away from the defaults through the host's queues, as automation
    // recorded in a project would move it.
    std::unique_ptr<Instance> makeNonDefaultInstance()
    {
        auto instance = makeInstance();

        if (instance->isComplete())
            applyNonDefaults (*instance);

        return instance;
    }

    static void applyNonDefaults (Instance& instance)
    {
        ParamChanges changes;
        changes.add (instance.paramId ("Dry/Wet"), 0, 0.25)
               .add (instance.paramId ("Folds"), 0, 0.75)
               .add (instance.paramId ("Feedback"), 0, 0.5)
               .add (instance.paramId ("Oversample"), 0, 0.5)
               .add (instance.paramId ("Bypass"), 0, 1.0)
               .add (instance.paramId ("Bypass", true), 0, 1.0);

        ASSERT_EQ (instance.setup (48000.0, 128), kResultOk);
        instance.start();
        BusData in (2, 128), out (2, 128);
        ASSERT_EQ (instance.process (&in, &out, 128, &changes), kResultOk);
        instance.stop();
    }
};

TEST_F (ValidatorState, RoundTripsIntoAFreshInstanceAndItsController)
{
    auto source = makeNonDefaultInstance();
    ASSERT_TRUE (source->isComplete());
    const auto state = source->componentState();

    auto target = makeInstance();
    ASSERT_TRUE (target->isComplete());
    const auto freshState = target->componentState();
    ASSERT_FALSE (freshState == state);

    EXPECT_EQ (target->restore (state.getData(), state.getSize()), kResultOk);
    EXPECT_TRUE (target->componentState() == state);

    // The host then hands the same state to the controller, which takes the values.
    const auto valueChangesBefore = target->handler.valueChanges.load();
    target->handStateToController (state);
    EXPECT_GT (target->handler.valueChanges.load(), valueChangesBefore);

    const std::pair<std::pair<const char*, bool>, double> expected[] = {
        { { "Dry/Wet", false }, 0.25 }, { { "Folds", false }, 0.75 }, { { "Feedback", false }, 0.5 },
        { { "Oversample", false }, 0.5 }, { { "Bypass", false }, 1.0 }, { { "Bypass", true }, 1.0 },
    };

    for (const auto& [param, value] : expected)
        EXPECT_NEAR (target->controller->getParamNormalized (target->paramId (param.first, param.second)), value, 1.0e-6)
            << param.first << (param.second ? " (host)" : "");
}

TEST_F (ValidatorState, DamagedStreamsLeaveTheParametersUnchanged)
{
    auto instance = makeNonDefaultInstance();
    ASSERT_TRUE (instance->isComplete());
    const auto good = instance->componentState();
    const auto* bytes = static_cast<const char*> (good.getData());

    // The chunk with its XML damaged but the framework's trailer intact.
    juce::MemoryBlock scrambledChunk (good);
    for (size_t i = 8; i < scrambledChunk.getSize() / 2; i += 3)
        scrambledChunk[i] = (char) (scrambledChunk[i] ^ 0x5a);

    const char* truncatedXml = "<?xml version=\"1.0\"?><QuorvellaParams";

    juce::MemoryBlock noise (4096);
    juce::Random random (5);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "one byte", juce::MemoryBlock (bytes, 1) },
        { "first half", juce::MemoryBlock (bytes, good.getSize() / 2) },
        { "all but the last byte", juce::MemoryBlock (bytes, good.getSize() - 1) },
        { "random bytes", noise },
        { "scrambled chunk", scrambledChunk },
        { "text", juce::MemoryBlock (truncatedXml, std::strlen (truncatedXml)) },
    };

    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE (name);
        instance->restore (data.getData(), data.getSize());
        EXPECT_TRUE (instance->componentState() == good);
    }

    // Still runs afterwards.
    ASSERT_EQ (instance->setup (48000.0, 256), kResultOk);
    instance->start();
    BusData in (2, 256), out (2, 256);
    in.fillNoise (random, 256);
    ASSERT_EQ (instance->process (&in, &out, 256), kResultOk);
    expectFiniteAndBounded (out, 256, "after damaged states");
    instance->stop();
}

//==============================================================================
// Latency at 48 kHz for each choice after the first processed block, and the
// controller telling the host through restartComponent(kLatencyChanged) each time it
// changes, and only then.
TEST_F (Validator, ReportsLatencyPerChoiceAndRestartsTheComponentOnChange)
{
    const std::pair<double, uint32> cases[] = { { 0.0, 192u }, { 0.5, 195u }, { 1.0, 196u } };

    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());
    const auto oversample = instance->paramId ("Oversample");
    ASSERT_EQ (instance->setup (48000.0, 512), kResultOk);
    instance->start();
    EXPECT_EQ (instance->processor->getLatencySamples(), 0u);   // nothing processed yet

    BusData in (2, 512), out (2, 512);
    int expectedNotifications = 0;
    uint32 previous = 0;

    for (const auto& [choice, latency] : cases)
    {
        SCOPED_TRACE ("oversample " + std::to_string (choice));
        ParamChanges changes;
        changes.add (oversample, 0, choice);
        ASSERT_EQ (instance->process (&in, &out, 512, &changes), kResultOk);
        EXPECT_EQ (instance->processor->getLatencySamples(), latency);

        if (latency != previous)
            ++expectedNotifications;

        previous = latency;
        EXPECT_TRUE (waitFor ([&] { return instance->handler.latencyChanges.load() >= expectedNotifications; }))
            << instance->handler.latencyChanges.load() << " notifications";
    }

    // The same choice again: no new notification.
    ParamChanges same;
    same.add (oversample, 0, 1.0);
    ASSERT_EQ (instance->process (&in, &out, 512, &same), kResultOk);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (instance->handler.latencyChanges.load(), expectedNotifications);
    instance->stop();

    // A fresh instance at each choice reports the same numbers.
    for (const auto& [choice, latency] : cases)
    {
        SCOPED_TRACE ("fresh instance, oversample " + std::to_string (choice));
        auto fresh = makeInstance();
        ASSERT_TRUE (fresh->isComplete());
        ASSERT_EQ (fresh->setup (48000.0, 512), kResultOk);
        fresh->start();
        ParamChanges changes;
        changes.add (fresh->paramId ("Oversample"), 0, choice);
        ASSERT_EQ (fresh->process (&in, &out, 512, &changes), kResultOk);
        EXPECT_EQ (fresh->processor->getLatencySamples(), latency);
        fresh->stop();
    }
}

//==============================================================================
// Heap allocations inside process, the plug-in and JUCE 7.0.5's VST3 wrapper together.
// Every call copies the input bus's channel map, a std::vector of one int per channel,
// in ClientBufferMapperData::setUpInputChannels: 8 bytes for stereo. A block that changes
// the reported latency also has the wrapper post its restart request from this thread,
// and the message queue allocates 64 bytes when it was empty. Nothing else allocates:
// not our processing, not the blocks that run the oversampling update without changing
// the latency. (The README lists both framework allocations.)
TEST_F (Validator, ProcessAllocatesOnlyTheWrappersChannelMapAndLatencyMessage)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());
    const auto oversample = instance->paramId ("Oversample");
    BusData in (2, 512), out (2, 512);
    juce::Random random (7);

    const auto processCounted = [&] (ParamChanges* changes)
    {
        in.fillNoise (random, 512);
        AllocationCounter counter;
        EXPECT_EQ (instance->process (&in, &out, 512, changes), kResultOk);
        return counter.stop();
    };

    const auto expectChannelMapOnly = [] (const AllocationTally& tally, const std::string& where)
    {
        EXPECT_EQ (tally.count, 1) << where;
        EXPECT_EQ (tally.bytes, 2 * sizeof (int)) << where;
    };

    const auto expectAtMostTheLatencyMessageMore = [] (const AllocationTally& tally, const std::string& where)
    {
        EXPECT_GE (tally.count, 1) << where;
        EXPECT_LE (tally.count, 2) << where;
        EXPECT_LE (tally.bytes, 2 * sizeof (int) + 64) << where;
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto where = "at " + std::to_string ((int) rate) + " Hz, ";

        for (const auto activation : { 1, 2 })
        {
            ASSERT_EQ (instance->setup (rate, 512), kResultOk);
            instance->start();

            // The first block after activation runs the oversampling update; only at the
            // first activation at a rate does the latency change.
            const auto first = processCounted (nullptr);

            if (activation == 1)
                expectAtMostTheLatencyMessageMore (first, where + "first block");
            else
                expectChannelMapOnly (first, where + "first block after reactivation");

            for (int block = 0; block < 8; ++block)
                expectChannelMapOnly (processCounted (nullptr), where + "block " + std::to_string (block));

            instance->stop();
        }

        ASSERT_EQ (instance->setup (rate, 512), kResultOk);
        instance->start();
        processCounted (nullptr);

        for (const auto choice : oversampleChoices)
        {
            ParamChanges changes;
            changes.add (oversample, 0, choice);
            expectAtMostTheLatencyMessageMore (processCounted (&changes), where + "oversample " + std::to_string (choice));
            expectChannelMapOnly (processCounted (nullptr), where + "block after the switch");
        }

        instance->stop();
    }
}

TEST_F (Validator, TailIsATenthOfASecondAtTheHostRate)
{
    const std::pair<double, uint32> cases[] = { { 44100.0, 4410u }, { 48000.0, 4800u }, { 96000.0, 9600u } };
    auto instance = makeInstance();
    ASSERT_TRUE (instance->isComplete());

    for (const auto& [rate, tail] : cases)
    {
        ASSERT_EQ (instance->setup (rate, 512), kResultOk);
        instance->start();
        EXPECT_EQ (instance->processor->getTailSamples(), tail) << rate;
        instance->stop();
    }
}

} // namespace

