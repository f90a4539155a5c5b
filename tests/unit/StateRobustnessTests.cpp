// Feeds damaged state chunks to setStateInformation: every truncation and a few
// thousand seeded mutations of a valid chunk. Whatever is accepted, the processor
// must stay consistent and its next save must restore to itself.
#include "StateTestSupport.h"

#include <random>

using namespace statetest;

namespace
{
struct StateRobustness : CleanSettingsFixture
{
    void SetUp() override
    {
        CleanSettingsFixture::SetUp();

        QuorvellaAudioProcessor source;
        setParam (source, "dryWet", 0.3f);
        setParam (source, "oversample", 1.0f);
        setParam (source, "tone", 900.0f);
        setParam (source, "oscSync", 1.0f);
        source.setUiProperty ("uiScale", 1.5);
        source.setUiProperty ("masterCollapsed", 1);
        valid = save (source);
    }

    // Parameters legal, every parameter with its child in the tree, and a save that
    // restores the same values into another instance.
    void expectConsistent (QuorvellaAudioProcessor& p, const std::string& context)
    {
        expectParametersLegal (p, context);

        const auto state = p.apvts.copyState();
        for (auto* ap : p.getParameters())
        {
            auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
            ASSERT_TRUE (state.getChildWithProperty ("id", rp->paramID).isValid()) << rp->paramID << " " << context;
        }

        restore (other, save (p));
        ASSERT_EQ (allValues (other), allValues (p)) << context;
    }

    QuorvellaAudioProcessor other;
    Bytes valid;
};
} // namespace

TEST_F (StateRobustness, EveryTruncationLoadsWholeOrNotAtAll)
{
    QuorvellaAudioProcessor reference;
    restore (reference, valid);
    const auto loaded = save (reference);

    QuorvellaAudioProcessor p;
    const auto untouched = save (p);
    ASSERT_NE (untouched, loaded);

    int numLoaded = 0;

    for (size_t n = 0; n <= valid.size(); ++n)
    {
        const Bytes truncated (valid.begin(), valid.begin() + (long) n);
        restore (p, truncated);

        const auto after = save (p);
        const auto context = "first " + std::to_string (n) + " bytes";
        ASSERT_TRUE (after == untouched || after == loaded) << context;

        if (after == loaded)
        {
            ++numLoaded;
            restore (p, untouched); // start every truncation from the same state
        }

        ASSERT_NO_FATAL_FAILURE (expectParametersLegal (p, context));
    }

    // Only the whole chunk and the chunk without its terminating zero hold the document.
    EXPECT_EQ (numLoaded, 2);
}

TEST_F (StateRobustness, SeededMutationsKeepTheProcessorConsistent)
{
    std::mt19937 rng (20240611u);
    const auto below = [&rng] (size_t n) { return (size_t) std::uniform_int_distribution<size_t> (0, n - 1) (rng); };

    const char* const tokens[] = { "nan", "-1e39", "1e39", "inf", "-", "\"", "<", ">", "/>", "</", "&amp;", "&#0;",
                                   "\xc3", "\xf0\x9f", "\xff", "PARAM", "id=\"dryWet\" ", "value=\"", "<PARAM id=\"tone\" value=\"7\"/>",
                                   "<![CDATA[", "<!--", "?>", "\r\n", "\t" };

    QuorvellaAudioProcessor p;
    int numAccepted = 0;
    const int numMutations = 3000;

    for (int i = 0; i < numMutations; ++i)
    {
        auto chunk = valid;
        const auto numEdits = 1 + below (4);

        for (size_t e = 0; e < numEdits && ! chunk.empty(); ++e)
        {
            const auto at = below (chunk.size());

            switch (below (6))
            {
                case 0: chunk[at] = (char) below (256); break;
                case 1: chunk[at] = (char) (chunk[at] ^ (1 << below (8))); break;
                case 2: chunk.erase (chunk.begin() + (long) at, chunk.begin() + (long) std::min (chunk.size(), at + 1 + below (16))); break;
                case 3: chunk.insert (chunk.begin() + (long) at, (char) below (256)); break;
                case 4:
                {
                    const std::string token = tokens[below (std::size (tokens))];
                    chunk.insert (chunk.begin() + (long) at, token.begin(), token.end());
                    break;
                }
                default:
                    if (chunk.size() >= 8)
                        writeLE32 (chunk, 4, below (2) == 0 ? (juce::uint32) (chunk.size() - 9)
                                                            : (juce::uint32) rng());
                    break;
            }
        }

        const auto before = save (p);
        const auto undoBefore = p.undoManager.getUndoDescriptions().size();
        restore (p, chunk);

        if (save (p) != before)
            ++numAccepted;
        else
            EXPECT_LE (p.undoManager.getUndoDescriptions().size(), undoBefore);

        const auto context = "mutation " + std::to_string (i);
        ASSERT_NO_FATAL_FAILURE (expectConsistent (p, context));

        if (i % 100 == 99)
            restore (p, valid);
    }

    // Many mutations only touch attribute values, so a good share must still load.
    EXPECT_GT (numAccepted, numMutations / 20);
    EXPECT_LT (numAccepted, numMutations);
}
