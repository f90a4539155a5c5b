#pragma once

// Helpers shared by the state and UI-settings tests.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace statetest
{
using Bytes = std::vector<char>;

inline Bytes save (QuorvellaAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

inline void restore (QuorvellaAudioProcessor& p, const Bytes& chunk)
{
    p.setStateInformation (chunk.data(), (int) chunk.size());
}

inline juce::uint32 readLE32 (const Bytes& chunk, size_t offset)
{
    juce::uint32 v = 0;
    std::memcpy (&v, chunk.data() + offset, 4);
    return juce::ByteOrder::swapIfBigEndian (v);
}

inline void writeLE32 (Bytes& chunk, size_t offset, juce::uint32 v)
{
    v = juce::ByteOrder::swapIfBigEndian (v);
    std::memcpy (chunk.data() + offset, &v, 4);
}

// A chunk in the framework's wrapping around any bytes: magic, length, bytes, zero byte.
inline Bytes chunkFromBytes (const std::string& utf8)
{
    Bytes chunk (8 + utf8.size() + 1, 0);
    writeLE32 (chunk, 0, 0x21324356);
    writeLE32 (chunk, 4, (juce::uint32) utf8.size());
    std::memcpy (chunk.data() + 8, utf8.data(), utf8.size());
    return chunk;
}

// The same around text.
inline Bytes chunkFromText (const juce::String& text)
{
    return chunkFromBytes (text.toStdString());
}

// The XML text of a chunk, without header and terminating zero.
inline juce::String chunkText (const Bytes& chunk)
{
    return juce::String::fromUTF8 (chunk.data() + 8, (int) chunk.size() - 9);
}

inline juce::RangedAudioParameter& param (QuorvellaAudioProcessor& p, const char* id)
{
    auto* rp = p.apvts.getParameter (id);
    if (rp == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *rp;
}

// Sets a parameter in its own units, as the host or the editor would.
inline void setParam (QuorvellaAudioProcessor& p, const char* id, float value)
{
    auto& rp = param (p, id);
    rp.setValueNotifyingHost (rp.convertTo0to1 (value));
}

inline float getParam (QuorvellaAudioProcessor& p, const char* id)
{
    return p.getParamValue (id);
}

// Every parameter's value in its own units, in the processor's parameter order.
inline std::vector<float> allValues (QuorvellaAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* ap : p.getParameters())
        if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap))
            values.push_back (p.getParamValue (rp->paramID.toRawUTF8()));
    return values;
}

// Checks that every parameter holds a legal value: finite, inside its range and,
// for choices and switches, on a whole step.
inline void expectParametersLegal (QuorvellaAudioProcessor& p, const std::string& context)
{
    for (auto* ap : p.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        ASSERT_NE (rp, nullptr);
        const auto& range = rp->getNormalisableRange();
        const auto v = p.getParamValue (rp->paramID.toRawUTF8());

        ASSERT_TRUE (std::isfinite (v)) << rp->paramID << " " << context;
        ASSERT_GE (v, range.start) << rp->paramID << " " << context;
        ASSERT_LE (v, range.end) << rp->paramID << " " << context;
        ASSERT_TRUE (std::isfinite (rp->getValue())) << rp->paramID << " " << context;

        if (dynamic_cast<juce::AudioParameterChoice*> (rp) != nullptr
            || dynamic_cast<juce::AudioParameterBool*> (rp) != nullptr)
        {
            ASSERT_EQ (v, std::round (v)) << rp->paramID << " " << context;
        }
    }
}

inline juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("KESTRO")
        .getChildFile ("Quorvella.settings");
}

inline void writeSettingsFile (const juce::String& text)
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText (text);
}

inline void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps the message loop until the condition holds or the time runs out; returns the
// milliseconds waited, or -1 on timeout.
inline double pumpUntil (const std::function<bool()>& condition, double timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
    {
        if (condition())
            return juce::Time::getMillisecondCounterHiRes() - start;

        pump (2);
    }

    return -1.0;
}

// Removes the settings file before and after each test so that no test sees another's.
struct CleanSettingsFixture : ::testing::Test
{
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override { settingsFile().deleteFile(); }
};
} // namespace statetest
