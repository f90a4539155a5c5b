// The module as a DAW sees it before any framework is involved: dlopen, ModuleEntry,
// GetPluginFactory, and the factory's information, class table and instance creation
// through the VST3 interfaces.
#include "HostTestSupport.h"

#include <dlfcn.h>

#include <array>
#include <cstring>

namespace
{

using namespace Steinberg;

// A fixed-size text field must hold exactly the text followed by zeros up to its end.
template <typename Char, size_t size>
void expectPaddedField (const Char (&field)[size], const char* expected, const char* what)
{
    const auto length = std::strlen (expected);
    // The length must stay below the field size, so at least one terminating zero is demanded; for
    // example, "KESTRO" in an 8-character field needs characters 6 and 7 to be zero.
    ASSERT_LT (length, size) << what;

    for (size_t i = 0; i < size; ++i)
    {
        // Each expected byte is widened to the field's character type, so the same check serves
        // both 8-bit and 16-bit fields, for ASCII text only.
        const auto wanted = i < length ? static_cast<Char> (expected[i]) : Char (0);
        ASSERT_EQ (field[i], wanted) << what << ": character " << i;
    }
}

// Fills a record with non-zero bytes, so that the zero padding has to come from the factory.
template <typename Record>
void scribble (Record& record)
{
    // The same non-zero byte goes into every position, so any character the factory leaves
    // unwritten shows up as a mismatch in expectPaddedField.
    std::memset (static_cast<void*> (&record), 0x55, sizeof (Record));
}

struct ExpectedClass
{
    std::array<uint8, 16> bytes;   // the TUID as stored on Linux: the four words in reading order
    const char* idString;
    const char* category;
};

// Entries follow the factory's class index: the component at 0 and the controller at 1. Each
// idString is the uppercase hex of its 16 bytes.
const ExpectedClass expectedClasses[] = {
    { { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'K', 'S', 'T', 'Q', 'Q', 'v', 'l', 'a' },
      "ABCDEF019182FAEB4B53545151766C61", "Audio Module Class" },
    { { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'K', 'S', 'T', 'Q', 'Q', 'v', 'l', 'a' },
      "ABCDEF011234ABCD4B53545151766C61", "Component Controller Class" },
};

// The fields PClassInfo2 and PClassInfoW share, checked the same way for both.
template <typename ClassInfo>
void expectClassFields (const ClassInfo& info, const ExpectedClass& expected)
{
    // The raw 16 bytes are compared rather than an FUID, so the byte order in the TUID is checked
    // as well.
    EXPECT_EQ (std::memcmp (info.cid, expected.bytes.data(), 16), 0);
    EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    expectPaddedField (info.category, expected.category, "category");
    expectPaddedField (info.name, "Quorvella", "name");
    EXPECT_EQ (info.classFlags, 0u);
    expectPaddedField (info.subCategories, "Fx|Distortion", "subCategories");
    expectPaddedField (info.vendor, "KESTRO", "vendor");
    expectPaddedField (info.version, "1.1.0", "version");
    expectPaddedField (info.sdkVersion, "VST 3.8.0", "sdkVersion");
}

// Built from four 32-bit words; the tests compare these with FUID::fromTUID, which checks the word
// form alongside the byte form in expectedClasses.
const FUID componentId (0xABCDEF01, 0x9182FAEB, 0x4B535451 /* KSTQ */, 0x51766C61 /* Qvla */);
const FUID controllerId (0xABCDEF01, 0x1234ABCD, 0x4B535451, 0x51766C61);

using ModuleFactory = hosttest::OpenModule;

TEST_F (ModuleFactory, ExportsTheLinuxEntryPoints)
{
    // Each name must resolve through the handle the fixture opened; a missing export is reported
    // by name.
    for (auto* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module->getLibraryHandle(), name), nullptr) << name;
}

TEST_F (ModuleFactory, FactoryInfoHoldsTheVendorAndUnicodeFlag)
{
    PFactoryInfo info;
    scribble (info);
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    expectPaddedField (info.vendor, "KESTRO", "vendor");
    // The URL is read back rather than fixed, so only its presence and zero padding are checked,
    // not its text.
    const auto url = qvhost::fromFixedField (info.url, sizeof (info.url));
    EXPECT_TRUE (url.isNotEmpty());
    expectPaddedField (info.url, url.toRawUTF8(), "url");
    // An empty expected text means every character of the email field must be zero.
    expectPaddedField (info.email, "", "email");
    // Together with the next check, this pins the numeric value of kUnicode as well as the flag.
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    // A null record must be refused with kInvalidArgument rather than crash.
    EXPECT_EQ (factory->getFactoryInfo (nullptr), kInvalidArgument);
}

TEST_F (ModuleFactory, ListsTheComponentAndControllerInOrder)
{
    ASSERT_EQ (factory->countClasses(), 2);
    // The factory must also answer IPluginFactory2; without it the loop below cannot run.
    auto factory2 = qvhost::queryInterface<IPluginFactory2> (*factory);
    ASSERT_NE (factory2, nullptr);

    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("class " + std::to_string (index));
        const auto& expected = expectedClasses[index];

        PClassInfo2 info;
        scribble (info);
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);

        expectClassFields (info, expected);
        EXPECT_EQ (qvhost::classIdToString (info.cid), expected.idString);
        // Together with the kManyInstances check, this pins the constant's numeric value.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);

        // The first four fields as the plain PClassInfo view.
        PClassInfo basic;
        scribble (basic);
        // The plain getClassInfo must agree with getClassInfo2 on the shared leading fields for
        // the same index.
        ASSERT_EQ (factory->getClassInfo (index, &basic), kResultOk);
        EXPECT_EQ (std::memcmp (basic.cid, expected.bytes.data(), 16), 0);
        EXPECT_EQ (basic.cardinality, PClassInfo::kManyInstances);
        expectPaddedField (basic.category, expected.category, "category (PClassInfo)");
        expectPaddedField (basic.name, "Quorvella", "name (PClassInfo)");
    }

    // These records are zero-initialised rather than scribbled, because only the class IDs are
    // checked here.
    PClassInfo2 info {};
    PClassInfo2 first {};
    ASSERT_EQ (factory2->getClassInfo2 (0, &first), kResultOk);
    EXPECT_TRUE (FUID::fromTUID (first.cid) == componentId);
    ASSERT_EQ (factory2->getClassInfo2 (1, &info), kResultOk);
    EXPECT_TRUE (FUID::fromTUID (info.cid) == controllerId);
    EXPECT_EQ (factory2->getClassInfo2 (0, nullptr), kInvalidArgument);
}

TEST_F (ModuleFactory, UnicodeClassInfoWidensTheTexts)
{
    auto factory3 = qvhost::queryInterface<IPluginFactory3> (*factory);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("class " + std::to_string (index));
        PClassInfoW info;
        scribble (info);
        // PClassInfoW has 16-bit name, vendor and version fields; expectPaddedField widens the
        // expected text for them.
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &info), kResultOk);

        // Name, vendor and versions are 16-bit here; category and subCategories stay 8-bit.
        expectClassFields (info, expectedClasses[index]);
    }

    EXPECT_EQ (factory3->getClassInfoUnicode (0, nullptr), kInvalidArgument);
}

TEST_F (ModuleFactory, EveryFactoryReferenceStaysUsableAfterAnotherIsReleased)
{
    // A second getPluginFactory call must hand out a reference that is counted separately from the
    // fixture's.
    qvhost::InterfacePtr<IPluginFactory> second (module->getPluginFactory());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->countClasses(), 2);

    // Dropping the fixture's reference must leave the object behind `second` intact and answering.
    factory.reset();

    PFactoryInfo info {};
    EXPECT_EQ (second->getFactoryInfo (&info), kResultOk);
    EXPECT_EQ (qvhost::fromFixedField (info.vendor, sizeof (info.vendor)), "KESTRO");
    EXPECT_EQ (second->countClasses(), 2);

    // A factory obtained after every earlier reference is gone works as well.
    second.reset();
    qvhost::InterfacePtr<IPluginFactory> third (module->getPluginFactory());
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->countClasses(), 2);
}

TEST_F (ModuleFactory, AnswersOnlyTheFactoryInterfaces)
{
    // FUnknown is included because every interface must also answer the base identity.
    const FUID* factoryInterfaces[] = { &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid, &FUnknown::iid };

    for (auto* iid : factoryInterfaces)
    {
        void* object = nullptr;
        ASSERT_EQ (factory->queryInterface (*iid, &object), kResultOk);
        ASSERT_NE (object, nullptr);
        // Each successful query adds a reference, so it is released here to keep the count
        // balanced.
        static_cast<FUnknown*> (object)->release();
    }

    // A non-null sentinel shows that a refused query writes nullptr into the output pointer.
    void* object = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (factory->queryInterface (Vst::IComponent::iid, &object), kNotImplemented);
    EXPECT_EQ (object, nullptr);
}

TEST_F (ModuleFactory, CreateInstanceRefusesUnknownClassesAndInterfaces)
{
    // This ID differs from the component's only in the second word, so the factory has to compare
    // the whole ID.
    const FUID unknownClass (0xABCDEF01, 0x00000000, 0x4B535451, 0x51766C61);
    void* object = reinterpret_cast<void*> (0x1);
    // An unknown class gives kNoInterface, the same answer as an unsupported interface below.
    EXPECT_EQ (factory->createInstance (unknownClass.toTUID(), Vst::IComponent::iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);

    // The controller is not a component: the interface is refused and nothing leaks out.
    object = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (factory->createInstance (controllerId.toTUID(), Vst::IComponent::iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

TEST_F (ModuleFactory, CreatesTheComponentWithItsBusesAndTail)
{
    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (componentId.toTUID(), Vst::IComponent::iid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    // The reference returned by createInstance is wrapped here so the test releases it when it
    // ends.
    qvhost::InterfacePtr<Vst::IComponent> component (static_cast<Vst::IComponent*> (object));

    // Initialisation must succeed even with a null host context.
    ASSERT_EQ (component->initialize (nullptr), kResultTrue);

    TUID controllerClass {};
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultTrue);
    EXPECT_TRUE (FUID::fromTUID (controllerClass) == controllerId);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    // One event input and no event output are expected.
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    const std::pair<Vst::BusDirection, const char*> buses[] = { { Vst::kInput, "Input" }, { Vst::kOutput, "Output" } };

    for (const auto& [direction, name] : buses)
    {
        Vst::BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultTrue);
        // Bus names are 16-bit fixed fields, and std::size gives their length in characters.
        EXPECT_EQ (qvhost::fromFixedField (bus.name, std::size (bus.name)), name);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.busType, Vst::kMain);
    }

    auto processor = qvhost::queryInterface<Vst::IAudioProcessor> (*component);
    ASSERT_NE (processor, nullptr);
    // Only 32-bit samples are supported; 64-bit is refused with kResultFalse.
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample64), kResultFalse);

    // 0.1 s at the 44100 Hz the component assumes until the host sets its own rate.
    EXPECT_EQ (processor->getTailSamples(), 4410u);

    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    // Matching mono and matching stereo are accepted, while mismatched input and output layouts
    // are refused.
    EXPECT_EQ (processor->setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    EXPECT_EQ (processor->setBusArrangements (&mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ (processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);

    // The component's state ends with the framework's private trailer.
    Steinberg::MemoryStream stream;
    ASSERT_EQ (component->getState (&stream), kResultTrue);
    const juce::String magic ("JUCEPrivateData");
    // This guards the subtraction in the next comparison against a stream shorter than the
    // trailer.
    ASSERT_GE (stream.getSize(), magic.length());
    // Only the final magic.length() bytes are compared, so the state's content before the trailer
    // is unconstrained.
    EXPECT_EQ (std::memcmp (stream.getData() + stream.getSize() - magic.length(), magic.toRawUTF8(),
                            (size_t) magic.length()), 0);

    // The processor reference is dropped before terminate, leaving only the component reference
    // during teardown.
    processor.reset();
    EXPECT_EQ (component->terminate(), kResultTrue);
}

} // namespace
