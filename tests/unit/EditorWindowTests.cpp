// The editor window: its size for a stored scale, the scale it stores after each
// layout, the height following the width, its limits, the opening nudge, and
// repeated opening and closing on a real (virtual) display.
#include "EditorContentTestSupport.h"
#include "unit/X11TestSupport.h"

#include <cmath>

using namespace editortest;

namespace
{
using EditorWindow = EditorFixture;

double storedTreeScale (QuorvellaAudioProcessor& p)
{
    return (double) p.apvts.state.getProperty ("uiScale", -1.0);
}

// Records every value "uiScale" takes in the tree.
struct ScaleRecorder : juce::ValueTree::Listener
{
    explicit ScaleRecorder (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~ScaleRecorder() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override
    {
        if (id.toString() == "uiScale")
            values.push_back ((double) t.getProperty (id));
    }

    juce::ValueTree tree;
    std::vector<double> values;
};
} // namespace

TEST_F (EditorWindow, OpensAtTheStoredScaleClampedAndRoundedHalfAwayFromZero)
{
    const struct { juce::var stored; int width, height; double scale; } cases[] = {
        { juce::var(), 860, 678, 1.0 },                 // nothing stored
        { 0.75, 645, 509, 0.75 },                       // 678 x 0.75 = 508.5 rounds up, not to even
        { 3.0, 1720, 1356, 2.0 },                       // clamped to 2.0
        { 0.25, 430, 339, 0.5 },                        // clamped to 0.5
        { "1.25", 1075, 848, 1.25 },                    // text, as a restored state holds it
        { "nan", 860, 678, 1.0 },                       // no number at all: as if nothing were stored
        { "-inf", 430, 339, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        auto& p = makeProcessor();
        if (! c.stored.isVoid())
            p.apvts.state.setProperty ("uiScale", c.stored, nullptr);

        QuorvellaAudioProcessorEditor editor (p);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_DOUBLE_EQ (storedTreeScale (p), c.scale);
        ASSERT_NE (p.uiSettings.file, nullptr);
        EXPECT_DOUBLE_EQ (p.uiSettings.file->getDoubleValue ("uiScale"), c.scale);

        // The content keeps its design size; the transform scales it to the window.
        auto& content = editor.getContent();
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 860, 678));
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale ((float) c.width / 860.0f));
    }
}

TEST_F (EditorWindow, HeightFollowsWidthAndTheScaleIsStoredInTreeAndFile)
{
    auto& p = makeProcessor();
    QuorvellaAudioProcessorEditor editor (p);

    editor.setSize (1000, 500); // any height: the editor picks the one the width gives
    const float s = 1000.0f / 860.0f;
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 788);
    EXPECT_EQ (storedTreeScale (p), (double) s);
    EXPECT_NEAR (p.uiSettings.file->getDoubleValue ("uiScale"), (double) s, 1e-12); // stored as text
    EXPECT_EQ (editor.getContent().getTransform(), juce::AffineTransform::scale (s));

    // The corner stays 18 x 18 window pixels at the bottom right, above the content.
    EXPECT_EQ (editor.getResizer().getBounds(), juce::Rectangle<int> (982, 770, 18, 18));
    EXPECT_TRUE (editor.getResizer().isAlwaysOnTop());
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.getResizer()), editor.getNumChildComponents() - 1);
}

TEST_F (EditorWindow, SectionToggleKeepsTheWidthAndRefitsTheHeight)
{
    auto& p = makeProcessor();
    QuorvellaAudioProcessorEditor editor (p);
    editor.setSize (1000, 788);

    auto& content = editor.getContent();
    content.mouseDown (pressAt (content, { 20, 60 })); // DISPLAY header

    EXPECT_EQ (content.getHeight(), 558);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 649); // 558 x 1000/860 = 648.84
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), 860.0 / 558.0);
    EXPECT_EQ (editor.getResizer().getBounds(), juce::Rectangle<int> (982, 631, 18, 18));
}

TEST_F (EditorWindow, LimitsAndAspectRatio)
{
    auto& p = makeProcessor();
    QuorvellaAudioProcessorEditor editor (p);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 430);
    EXPECT_EQ (constrainer->getMinimumHeight(), 100);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1720);
    EXPECT_EQ (constrainer->getMaximumHeight(), 6000);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 860.0 / 678.0);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_TRUE (editor.isOpaque());

    // A drag far beyond the limits ends at the largest size of the design's aspect.
    juce::Rectangle<int> bounds (0, 0, 5000, 5000);
    constrainer->checkBounds (bounds, editor.getBounds(), { 0, 0, 100000, 100000 }, false, false, true, true);
    EXPECT_LE (bounds.getWidth(), 1720);
    EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 860.0 / 678.0, 0.01);
}

TEST_F (EditorWindow, OpeningNudgeGoesOnePixelWiderAndBack)
{
    auto& p = makeProcessor();
    ScaleRecorder recorder (p.apvts.state);
    QuorvellaAudioProcessorEditor editor (p);
    ASSERT_EQ (recorder.values, std::vector<double> { 1.0 });

    pump (200);

    EXPECT_EQ (editor.getWidth(), 860);
    EXPECT_EQ (editor.getHeight(), 678);
    // The intermediate pass (861 x 679) stores its own scale; the last pass stores 1.0 again.
    const std::vector<double> expected { 1.0, (double) (861.0f / 860.0f), 1.0 };
    EXPECT_EQ (recorder.values, expected);
}

TEST_F (EditorWindow, WithoutSettingsFileOnlyTheTreeGetsTheScale)
{
    auto& p = makeProcessor();
    p.uiSettings.file.reset();
    p.apvts.state.setProperty ("uiScale", 0.75, nullptr);

    QuorvellaAudioProcessorEditor editor (p);
    editor.setSize (1200, 1);
    EXPECT_EQ (storedTreeScale (p), (double) (1200.0f / 860.0f));
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorWindow, ANewInstanceOpensAtTheScaleTheUserLastChose)
{
    {
        auto& p = makeProcessor();
        QuorvellaAudioProcessorEditor editor (p);
        editor.setSize (645, 509);
    }
    processor.reset(); // the settings file saves when it goes

    auto& q = makeProcessor();
    QuorvellaAudioProcessorEditor editor (q);
    EXPECT_EQ (editor.getWidth(), 645);
    EXPECT_EQ (editor.getHeight(), 509);
}

TEST_F (EditorWindow, ProcessorCreatesTheEditor)
{
    auto& p = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_NE (dynamic_cast<QuorvellaAudioProcessorEditor*> (editor.get()), nullptr);
}

// Opens real windows (OpenGL through Mesa under Xvfb), paints, ticks the timers and closes
// them again, a few times over, with two editors of one processor open at once.
TEST_F (EditorWindow, OpenedAndClosedRepeatedlyOnTheDesktop)
{
    auto& p = makeProcessor();
    juce::Desktop::getInstance(); // loads the X library

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        auto first = std::make_unique<QuorvellaAudioProcessorEditor> (p);
        auto second = std::make_unique<QuorvellaAudioProcessorEditor> (p);

        for (auto* e : { first.get(), second.get() })
        {
            e->setTopLeftPosition (40, 40);
            e->addToDesktop (0);
            e->setVisible (true);
        }

        p.inputLevel = 0.5f;
        pump (150);
        first->setSize (1000, 1);
        first->getContent().mouseDown (pressAt (first->getContent(), { 20, 210 }));
        pump (80);

        EXPECT_EQ (first->getWidth(), 1000);
        EXPECT_GT (Probe::inMeter (first->getContent()).level, 0.0f);

        // Restore the STAGES section the click collapsed for the next round.
        first->getContent().mouseDown (pressAt (first->getContent(), { 20, 210 }));
        first.reset();
        pump (30);
        second.reset();
    }

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
