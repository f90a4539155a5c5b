// Knobs, toggles, the division box and the step selectors: how they look at rest,
// and that they reach their parameters (and back) the way a host would see it.
#include "StateTestSupport.h"

#include "editor/LabelledKnob.h"
#include "editor/Palette.h"
#include "editor/ParameterControls.h"
#include "editor/StepSlider.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
using statetest::getParam;
using statetest::param;
using statetest::setParam;

// Runs the message loop for a short while so that queued message-thread work, such as posted
// clicks and asynchronous attachment updates, has landed before the next check reads the control.
void pump (int ms = 30)
{
    // Blocks the calling thread, which must be the message thread, for up to ms milliseconds while
    // dispatching queued messages.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// What a host sees of parameter traffic: "b" gesture begin, "s<value>" set, "e" gesture end,
// for one parameter index.
struct HostLog : juce::AudioProcessorListener
{
    // Registers itself with the processor on construction, so every log must be declared after the
    // controls it watches and must not outlive the processor.
    HostLog (juce::AudioProcessor& p, int index) : processor (p), watched (index) { processor.addListener (this); }
    // Unregisters in the destructor so the processor never calls back into a destroyed log.
    ~HostLog() override { processor.removeListener (this); }

    // JUCE passes the normalised 0..1 value here, formatted to four decimals: oscFine set to 50 in
    // its -100..100 range arrives as 0.75 and is logged as "s0.7500".
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Traffic on every other parameter index is ignored, so each test checks the events of one
        // parameter only.
        if (index == watched)
            events.push_back ("s" + juce::String (value, 4).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == watched)
            events.push_back ("b");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == watched)
            events.push_back ("e");
    }

    // Only the processor is referenced; the log keeps it for removal in the destructor.
    juce::AudioProcessor& processor;
    int watched;
    // Events are stored in arrival order, so a whole gesture reads as "b", then one or more "s"
    // entries, then "e".
    std::vector<std::string> events;
};

// Returns the slider's first Label child, which the tests treat as the slider's value text box, or
// nullptr when the slider has no Label child.
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Builds a synthetic single-click event at (x, 10) in the target's coordinates, without modifier
// keys, so that mouseDown and mouseDrag can be driven without a real mouse.
juce::MouseEvent mouseAt (juce::Component& target, float x)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p { x, 10.0f };
    // The event and mouse-down positions and times are the same, and the target is both the event
    // component and the originator, so a drag reads as starting where it is reported.
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, p, now, 1, false };
}

// Members are destroyed in reverse order, so the parent component goes before the processor whose
// parameters its attached controls point at.
struct ControlsFixture : ::testing::Test
{
    QuorvellaAudioProcessor processor;
    juce::Component parent;
};
} // namespace

TEST (KnobValueText, DecimalsFollowTheMagnitude)
{
    // The decimals depend on the magnitude: at 100 or more one decimal, at 10 or more two, below
    // that three. 9.9999 gives "10.000" because the three decimals are chosen from the unrounded
    // value, while 99.994 rounds within its two decimals to "99.99".
    const struct { double value; const char* text; } cases[] = {
        { 4000.0, "4000.0" }, { 100.0, "100.0" },  { -100.0, "-100.0" },
        { 60.0, "60.00" },    { 10.0, "10.00" },   { -24.0, "-24.00" },
        { 99.994, "99.99" },  { 9.9999, "10.000" }, { 1.0, "1.000" },
        { 0.35, "0.350" },    { -0.64, "-0.640" }, { 0.0, "0.000" },
    };

    // The streamed value names the failing case, since one loop covers all twelve.
    for (const auto& c : cases)
        EXPECT_EQ (formatKnobValue (c.value), c.text) << c.value;
}

TEST_F (ControlsFixture, KnobIsStyledAndAddedSliderFirst)
{
    LabelledKnob knob;
    // Styles the slider and caption, adds both to parent and attaches the slider to "oscFine"; the
    // checks below cover each of these effects.
    setupKnobControl (parent, processor.apvts, knob, "FINE", "oscFine", modulatorColour);

    auto& s = knob.slider;
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (s.isTextBoxEditable());
    EXPECT_EQ (s.getTextBoxWidth(), 64);
    EXPECT_EQ (s.getTextBoxHeight(), 16);

    // The accent is stored as an int property on the slider, so code elsewhere can read it back
    // with only the slider at hand.
    const auto& accent = s.getProperties()["accentColour"];
    EXPECT_TRUE (accent.isInt());
    EXPECT_EQ ((int) accent, -5536769);
    EXPECT_EQ (s.findColour (juce::Slider::textBoxTextColourId), modulatorColour);
    EXPECT_EQ (s.findColour (juce::Slider::textBoxBackgroundColourId).getARGB(), 0xff141414u);
    EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0u);

    EXPECT_EQ (knob.caption.getText(), "FINE");
    EXPECT_EQ (knob.caption.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (knob.caption.findColour (juce::Label::textColourId), textColour);
    EXPECT_EQ (knob.caption.getFont(), makeCaptionFont (10.0f));

    // The slider is added before its caption, so the caption is at the higher child index; the
    // content test below relies on this order.
    ASSERT_EQ (parent.getNumChildComponents(), 2);
    EXPECT_EQ (parent.getChildComponent (0), &s);
    EXPECT_EQ (parent.getChildComponent (1), &knob.caption);
    EXPECT_TRUE (s.isVisible() && knob.caption.isVisible());
}

TEST_F (ControlsFixture, KnobFollowsItsParameterBothWays)
{
    LabelledKnob knob;
    setupKnobControl (parent, processor.apvts, knob, "FINE", "oscFine", modulatorColour);
    // A non-null attachment shows that the parameter id was found in the value tree state.
    ASSERT_NE (knob.attachment, nullptr);

    auto& s = knob.slider;
    // The slider takes its range and current value from the parameter: oscFine runs from -100 to
    // 100 and starts at 1.
    EXPECT_EQ (s.getMinimum(), -100.0);
    EXPECT_EQ (s.getMaximum(), 100.0);
    EXPECT_EQ (s.getValue(), 1.0);
    EXPECT_TRUE (s.isDoubleClickReturnEnabled());
    // Double-click returns to the parameter's default in plain units rather than to the slider's
    // range midpoint.
    EXPECT_EQ (s.getDoubleClickReturnValue(), 1.0) << "double-click returns FINE to 1, not 0";

    // Declared after the knob is bound, so the setup itself is not logged; only the drag below is.
    HostLog log (processor, param (processor, "oscFine").getParameterIndex());
    {
        // The scoped notification brackets the change with drag start and end, which the
        // attachment turns into the host's gesture begin and end.
        const juce::Slider::ScopedDragNotification drag (s); // as a mouse drag does
        s.setValue (50.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (getParam (processor, "oscFine"), 50.0f);
    // 50 in -100..100 is (50 + 100) / 200 = 0.75 normalised: one set inside one gesture.
    EXPECT_EQ (log.events, (std::vector<std::string> { "b", "s0.7500", "e" }));

    // A change from the parameter side has to travel back through the attachment to the slider.
    setParam (processor, "oscFine", -30.0f); // host automation on the message thread
    // Any asynchronous update from the attachment is delivered here, before the slider is read.
    pump();
    EXPECT_EQ (s.getValue(), -30.0);
}

TEST_F (ControlsFixture, RebindingReplacesTheAttachmentAndUnknownIdLeavesTheKnobUnbound)
{
    LabelledKnob knob;
    setupKnobControl (parent, processor.apvts, knob, "FINE", "oscFine", modulatorColour);
    // Binding the same knob a second time must replace the first attachment; if both stayed live,
    // each slider change would reach the host twice.
    setupKnobControl (parent, processor.apvts, knob, "FINE", "oscFine", modulatorColour);

    HostLog log (processor, param (processor, "oscFine").getParameterIndex());
    {
        const juce::Slider::ScopedDragNotification drag (knob.slider);
        knob.slider.setValue (-100.0, juce::sendNotificationSync);
    }
    // -100 is the bottom of the range, normalised 0. A single begin, set and end shows that only
    // one attachment is listening.
    EXPECT_EQ (log.events, (std::vector<std::string> { "b", "s0.0000", "e" })) << "one attachment, not two";

    LabelledKnob loose;
    // An unknown id still styles the knob and sets its caption; only the attachment is skipped.
    setupKnobControl (parent, processor.apvts, loose, "NONE", "noSuchParameter", pmColour);
    // With no attachment, the slider is not connected to any parameter.
    EXPECT_EQ (loose.attachment, nullptr);
    EXPECT_EQ (loose.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (loose.caption.getText(), "NONE");
}

TEST_F (ControlsFixture, FormattersReachNestedSlidersAndReplaceTheAttachmentText)
{
    LabelledKnob fine, tone, ratio;
    setupKnobControl (parent, processor.apvts, fine, "FINE", "oscFine", modulatorColour);
    setupKnobControl (parent, processor.apvts, tone, "TONE", "tone", foldColour);

    juce::Component group; // a slider one level down is reached too
    parent.addAndMakeVisible (group);
    setupKnobControl (group, processor.apvts, ratio, "RATIO", "oscRatio", modulatorColour);

    // Installs the knob number format on sliders under parent, including a slider inside a child
    // group, as the ratio knob shows.
    installValueFormatters (parent);

    for (auto* knob : { &fine, &tone, &ratio })
    {
        auto* box = valueBoxOf (knob->slider);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), formatKnobValue (knob->slider.getValue())) << knob->caption.getText();
    }

    EXPECT_EQ (valueBoxOf (fine.slider)->getText(), "1.000");
    EXPECT_EQ (valueBoxOf (tone.slider)->getText(), "4000.0");
    // oscRatio is a choice parameter whose slider holds the choice index, so the general format
    // shows index 6 as "6.000" rather than the ratio.
    EXPECT_EQ (valueBoxOf (ratio.slider)->getText(), "6.000") << "the general format shows a choice's index";

    // The parameter's own text instead: the ratio, while typed text still goes through the
    // parameter's conversion ("3" is ratio 3, index 6).
    showParameterText (ratio.slider, param (processor, "oscRatio"));
    // After showParameterText, the box shows the parameter's own text for index 6, which is "3".
    EXPECT_EQ (valueBoxOf (ratio.slider)->getText(), "3");
    // Typed text is converted back through the parameter, so "3" maps to slider value 6, the index
    // of that choice.
    EXPECT_EQ (ratio.slider.getValueFromText ("3"), 6.0);
    EXPECT_EQ (tone.slider.getTextFromValue (100.0), "100.0");
}

TEST_F (ControlsFixture, TogglesWriteWholeGesturesAndShowTheParameter)
{
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> holder;
    juce::TextButton bypass;
    // The attachment is returned through holder, so the caller owns it and must keep it alive for
    // as long as the button should stay bound.
    setupToggleControl (parent, processor.apvts, bypass, "BYPASS", "masterBypass", feedbackColour, holder);

    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (bypass.getButtonText(), "BYPASS");
    EXPECT_TRUE (bypass.getClickingTogglesState());
    EXPECT_EQ (bypass.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xd9ff6371u);
    EXPECT_EQ (bypass.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff000000u);
    EXPECT_EQ (bypass.findColour (juce::TextButton::textColourOffId), textColour);
    EXPECT_EQ (parent.getChildComponent (0), &bypass);

    HostLog log (processor, param (processor, "masterBypass").getParameterIndex());
    // triggerClick delivers the click through the message queue, so the pump that follows is what
    // runs it.
    bypass.triggerClick();
    pump();
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_EQ (getParam (processor, "masterBypass"), 1.0f);
    // A toggle click reaches the host as a complete gesture with a single set to 1.
    EXPECT_EQ (log.events, (std::vector<std::string> { "b", "s1.0000", "e" }));

    // 0.4 is below the half-way point, so the bool parameter reads false, and the button has to
    // follow.
    param (processor, "masterBypass").setValueNotifyingHost (0.4f);
    pump();
    EXPECT_FALSE (bypass.getToggleState());

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> none;
    juce::TextButton loose;
    // An unknown id leaves holder null; the button is still set up and added to parent.
    setupToggleControl (parent, processor.apvts, loose, "X", "noSuchParameter", pmColour, none);
    EXPECT_EQ (none, nullptr);
}

TEST_F (ControlsFixture, DivisionBoxItemsMatchTheChoices)
{
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> holder;
    juce::ComboBox box;
    // Fills the box from the "oscDiv" choices and attaches it, returning the attachment through
    // holder as the toggles do.
    setupDivisionBox (parent, processor.apvts, box, holder);
    ASSERT_NE (holder, nullptr);

    const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (param (processor, "oscDiv")).choices;
    ASSERT_EQ (box.getNumItems(), 8);
    ASSERT_EQ (choices.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        // Item ids are the choice index plus one, because a ComboBox reserves id 0 for "nothing
        // selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), choices[i]);
    }

    // Id 3 is choice index 2, the parameter's default.
    EXPECT_EQ (box.getSelectedId(), 3) << "default 1/4";
    EXPECT_EQ (box.getTextWhenNothingSelected(), "");

    // Id 6 is index 5, which the parameter reads back as 5.
    box.setSelectedId (6, juce::sendNotificationSync); // "1/8T"
    EXPECT_EQ (getParam (processor, "oscDiv"), 5.0f);

    // Index 7 selects id 8, whose text is the last of the eight choices.
    setParam (processor, "oscDiv", 7.0f);
    pump();
    EXPECT_EQ (box.getText(), "1/16T");
}

// ---------------------------------------------------------------------------------------

TEST (StepSliderGeometry, TicksSitBetweenTheTrackEnds)
{
    // Ticks run from x = 12 to width - 12, evenly spaced: at 195 wide, (183 - 12) / 3 = 57 apart
    // gives 12, 69, 126 and 183; at 140 wide they are 58 apart; a single label sits at the left
    // end.
    const struct { int w; juce::StringArray labels; std::vector<float> xs; } cases[] = {
        { 195, { "SINE", "TRI", "SAW", "SQR" }, { 12.0f, 69.0f, 126.0f, 183.0f } },
        { 140, { "TRACK", "MIDI", "FREE" }, { 12.0f, 70.0f, 128.0f } },
        { 100, { "OFF", "2X", "4X" }, { 12.0f, 50.0f, 88.0f } },
        { 100, { "ONE" }, { 12.0f } },
    };

    for (const auto& c : cases)
    {
        StepSlider s;
        s.setSize (c.w, 40);
        s.setLabels (c.labels);

        // Only the steps listed for each case are checked, so the one-label case checks x = 12
        // alone.
        for (int i = 0; i < (int) c.xs.size(); ++i)
            EXPECT_FLOAT_EQ (s.getStepX (i), c.xs[(size_t) i]) << c.labels[0] << " step " << i;
    }
}

TEST (StepSliderPicking, NearestStepRoundsHalfAwayFromZero)
{
    StepSlider s;
    s.setSize (195, 36);
    s.setLabels ({ "SINE", "TRI", "SAW", "SQR" });

    std::vector<int> reported;
    s.onChange = [&] (int i) { reported.push_back (i); };

    // With ticks 57 apart from x = 12, the step is round((x - 12) / 57): 40.5 gives 28.5 / 57 =
    // 0.5, so step 1; 154.5 gives 2.5, so step 3. Values beyond either end clamp to the first or
    // last step.
    const struct { float x; int step; } cases[] = {
        { 40.4f, 0 }, { 40.5f, 1 }, { 97.4f, 1 }, { 97.5f, 2 }, { 154.4f, 2 },
        { 154.5f, 3 }, // exactly 2.5: half away from zero, not to even
        { 183.0f, 3 }, { 500.0f, 3 }, { 12.0f, 0 }, { -40.0f, 0 }, { 69.0f, 1 },
    };

    for (const auto& c : cases)
    {
        // setIndex moves the selection without reporting, so each pick starts from another step
        // and has to report exactly once.
        s.setIndex (c.step == 0 ? 3 : 0); // start elsewhere so every pick is a change
        reported.clear();
        s.setIndexFromX (c.x);
        EXPECT_EQ (s.getIndex(), c.step) << "x = " << c.x;
        EXPECT_EQ (reported, std::vector<int> { c.step }) << "x = " << c.x;
    }

    reported.clear();
    // 60 gives (60 - 12) / 57 ≈ 0.84, which rounds to step 1, the step already selected.
    s.setIndexFromX (60.0f); // still step 1
    s.setIndexFromX (69.0f);
    EXPECT_TRUE (reported.empty()) << "the selected step again reports nothing";
}

TEST (StepSliderPicking, DegenerateLabelsNeverReport)
{
    StepSlider none;
    none.setSize (100, 40);
    int calls = 0;
    none.onChange = [&] (int) { ++calls; };
    // With no labels there is no step to move to, so the index stays 0 and nothing is reported.
    none.setIndexFromX (90.0f);
    EXPECT_EQ (none.getIndex(), 0);

    StepSlider one;
    one.setSize (100, 40);
    one.setLabels ({ "ONLY" });
    one.onChange = [&] (int) { ++calls; };

    // A single label has only step 0, so no x, even one outside the track, can change the
    // selection.
    for (auto x : { -5.0f, 12.0f, 50.0f, 200.0f })
        one.setIndexFromX (x);

    EXPECT_EQ (one.getIndex(), 0);
    EXPECT_EQ (calls, 0);
}

TEST (StepSliderIndex, SetIndexClampsAndNeverReports)
{
    StepSlider s;
    int calls = 0;
    s.onChange = [&] (int) { ++calls; };

    // Before any labels are set, the index clamps to 0.
    s.setIndex (2);
    EXPECT_EQ (s.getIndex(), 0) << "no labels: every index is 0";

    s.setLabels ({ "OFF", "2X", "4X" });
    EXPECT_EQ (s.getIndex(), 0) << "labels leave the index alone";

    // The index clamps into 0..labels-1; INT_MIN and INT_MAX check that the clamp does not
    // overflow at the ends of int.
    const struct { int in, out; } cases[] = { { 1, 1 }, { 2, 2 }, { 3, 2 }, { 99, 2 }, { -1, 0 }, { INT_MIN, 0 }, { INT_MAX, 2 } };

    for (const auto& c : cases)
    {
        s.setIndex (c.in);
        EXPECT_EQ (s.getIndex(), c.out) << c.in;
    }

    // setIndex never calls onChange, which lets code that syncs from a parameter set the index
    // without writing back.
    EXPECT_EQ (calls, 0);
}

TEST (StepSliderDefaults, AccentAndLabels)
{
    StepSlider s;
    EXPECT_EQ (s.getAccent(), foldColour);
    EXPECT_EQ (s.getIndex(), 0);
    EXPECT_TRUE (s.getLabels().isEmpty());
    // Not opaque, so the parent paints behind the selector.
    EXPECT_FALSE (s.isOpaque());

    s.setAccent (pmColour);
    EXPECT_EQ (s.getAccent(), pmColour);
}

struct StepParameterFixture : ::testing::Test
{
    QuorvellaAudioProcessor processor;
    // Declared after processor, so the reference is bound to a processor that has already been
    // constructed.
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;
};

TEST_F (StepParameterFixture, StepIndexFromNormalisedValue)
{
    // The step is round(normalised × (steps - 1)): oscWave has four steps, so 0.5 × 3 = 1.5,
    // rounded half away from zero, is 2; oversample has three, so 0.24 × 2 = 0.48 gives 0 and 0.26
    // × 2 = 0.52 gives 1.
    const struct { const char* id; float normalised; int step; } cases[] = {
        { "pitchMode", 0.0f, 0 }, { "pitchMode", 0.5f, 1 }, { "pitchMode", 1.0f, 2 },
        { "oscWave", 1.0f / 3.0f, 1 }, { "oscWave", 0.5f, 2 }, // 1.5 rounds half away from zero
        { "oscWave", 1.0f, 3 }, { "oversample", 0.24f, 0 }, { "oversample", 0.26f, 1 },
    };

    for (const auto& c : cases)
    {
        // The step is read from the parameter's normalised value after it is set here.
        apvts.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (getParameterStepIndex (apvts, c.id), c.step) << c.id << " at " << c.normalised;
    }

    // An unknown id reads as step 0, and a write to it does nothing.
    EXPECT_EQ (getParameterStepIndex (apvts, "noSuchParameter"), 0);
    setParameterStep (apvts, "noSuchParameter", 2); // nothing to write, nothing breaks
}

TEST_F (StepParameterFixture, DragWritesOneGesturePerStepPassed)
{
    auto& wave = *apvts.getParameter ("oscWave");
    // Starts the wave parameter at SINE, step 0, so the drag below passes every other step.
    wave.setValueNotifyingHost (0.0f);

    StepSlider s;
    s.setSize (195, 36);
    s.setLabels ({ "SINE", "TRI", "SAW", "SQR" });
    s.onChange = [this] (int i) { setParameterStep (apvts, "oscWave", i); };
    // Syncs the selector from the parameter without reporting, so this first sync is not sent to
    // the host.
    s.setIndex (getParameterStepIndex (apvts, "oscWave"));

    HostLog log (processor, wave.getParameterIndex());

    // x = 14 rounds to step 0, the step already selected, so no gesture is written.
    s.mouseDown (mouseAt (s, 14.0f)); // on the selected step: nothing
    EXPECT_TRUE (log.events.empty());

    // Steps by round((x - 12) / 57): 30→0, 45→1, 60→1, 69→1, 100→2, 130→2, 150→2, 160→3, 183→3,
    // 250→3. The selection changes three times, each at the first x that reaches a new step.
    for (auto x : { 30.0f, 45.0f, 60.0f, 69.0f, 100.0f, 130.0f, 150.0f, 160.0f, 183.0f, 250.0f })
        s.mouseDrag (mouseAt (s, x));

    // Each change writes its own begin, set and end; 1, 2 and 3 of 3 steps are 0.3333, 0.6667 and
    // 1.0.
    EXPECT_EQ (log.events, (std::vector<std::string> { "b", "s0.3333", "e", "b", "s0.6667", "e", "b", "s1.0000", "e" }));
    EXPECT_EQ (s.getIndex(), 3);
    EXPECT_EQ (getParam (processor, "oscWave"), 3.0f);

    log.events.clear();
    // x = 190 rounds to step 3, already selected, so a new press writes nothing.
    s.mouseDown (mouseAt (s, 190.0f)); // the step already selected
    EXPECT_TRUE (log.events.empty());
}

TEST_F (StepParameterFixture, ParameterChangesReachTheSelectorWithoutWriteBack)
{
    auto& os = *apvts.getParameter ("oversample");

    StepSlider s;
    s.setSize (100, 40);
    s.setLabels ({ "OFF", "2X", "4X" });
    int reported = 0;
    // reported counts every onChange call, each of which would write to the parameter, so a count
    // of zero shows that syncing never wrote back.
    s.onChange = [&] (int i) { ++reported; setParameterStep (apvts, "oversample", i); };

    // Reads the parameter's step and sets the selector to it; setIndex does not report, so this
    // direction cannot loop back to the parameter.
    const auto sync = [&] { s.setIndex (getParameterStepIndex (apvts, "oversample")); };
    sync();
    EXPECT_EQ (s.getIndex(), 2) << "default 4X";

    HostLog log (processor, os.getParameterIndex());

    for (auto [normalised, step] : { std::pair { 0.5f, 1 }, std::pair { 0.0f, 0 }, std::pair { 1.0f, 2 } })
    {
        // Each normalised value lands exactly on a step: 0.5 × 2 = 1, 0 gives 0 and 1 gives 2.
        os.setValueNotifyingHost (normalised); // host automation, preset load, undo...
        log.events.clear();
        sync();
        // A second sync finds the same step and must still write nothing.
        sync();
        EXPECT_EQ (s.getIndex(), step);
        // Events are cleared only after the parameter was set, so this checks the syncs alone.
        EXPECT_TRUE (log.events.empty()) << "syncing writes nothing back";
    }

    EXPECT_EQ (reported, 0);
}

// ---------------------------------------------------------------------------------------
// The 28 controls the editor binds through attachments, as the content sets them up.

#include "EditorContentTestSupport.h"

namespace
{
using editortest::Probe;

// 25 knob rows; with SYNC, BYPASS and the division box, these are the 28 bound controls. Captions
// repeat across sections ("FOLD", "TONE"), so each row is keyed by its parameter id.
const struct { const char* caption; const char* id; juce::Colour accent; } knobRows[] = {
    { "RATIO", "oscRatio", modulatorColour },   { "FINE", "oscFine", modulatorColour },
    { "OSC", "srcOsc", modulatorColour },       { "INPUT", "srcInput", modulatorColour },
    { "FOLD", "modFold", modulatorColour },     { "INDEX", "pmIndex", pmColour },
    { "CARRIER", "carrier", pmColour },         { "ENV>IDX", "envToIndex", pmColour },
    { "STEREO", "stereo", pmColour },           { "ATK", "envAtk", pmColour },
    { "REL", "envRel", pmColour },              { "FOLDS", "folds", foldColour },
    { "SHAPE", "shape", foldColour },           { "SYM", "symmetry", foldColour },
    { "TONE", "tone", foldColour },             { "ENV>FLD", "envToFold", foldColour },
    { "AMOUNT", "fbAmount", feedbackColour },   { "FOLD", "fbFold", feedbackColour },
    { "TONE", "fbTone", feedbackColour },       { "DRIFT", "drift", feedbackColour },
    { "FREE HZ", "freeHz", foldColour },        { "GLIDE", "glide", foldColour },
    { "IN", "inTrim", foldColour },             { "DRY/WET", "dryWet", foldColour },
    { "OUT", "outTrim", foldColour },
};

struct ContentControls : ::testing::Test
{
    QuorvellaAudioProcessor processor;
    // Constructed from the processor declared just before it, which is why processor comes first
    // among the members.
    QuorvellaEditorContent content { processor };
};
} // namespace

TEST_F (ContentControls, EveryKnobIsBoundToItsParameterWithItsCaptionAndAccent)
{
    std::vector<juce::String> boundIds;
    int lastChild = -1;

    for (const auto& row : knobRows)
    {
        // Found by parameter id, because captions alone are not unique.
        auto& knob = Probe::knob (content, row.id);
        auto& p = param (processor, row.id);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (knob.caption.getText(), row.caption);
        EXPECT_EQ ((int) knob.slider.getProperties()["accentColour"], (int) row.accent.getARGB());
        EXPECT_EQ (knob.slider.findColour (juce::Slider::textBoxTextColourId), row.accent);
        ASSERT_NE (knob.attachment, nullptr);

        // Added in table order, each slider right below its caption.
        const auto sliderIndex = content.getIndexOfChildComponent (&knob.slider);
        // Each slider comes after the previous row's caption, which checks that the knobs are
        // added in table order.
        EXPECT_GT (sliderIndex, lastChild);
        EXPECT_EQ (content.getIndexOfChildComponent (&knob.caption), sliderIndex + 1);
        lastChild = sliderIndex + 1;

        // Parameter to knob...
        p.setValueNotifyingHost (0.8f);
        // A short pump is enough for the parameter change to reach the slider.
        pump (5);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), (double) p.convertFrom0to1 (p.getValue()));
        // Only the ratio knob shows the parameter's own text; all the others use the general
        // number format.
        const auto valueText = juce::String (row.id) == "oscRatio" ? p.getCurrentValueAsText()
                                                                  : formatKnobValue (knob.slider.getValue());
        EXPECT_EQ (valueBoxOf (knob.slider)->getText(), valueText);

        // ...and knob to parameter.
        {
            const juce::Slider::ScopedDragNotification drag (knob.slider);
            // Setting the slider to its minimum, inside a drag, must write normalised 0 to the
            // parameter.
            knob.slider.setValue (knob.slider.getMinimum(), juce::sendNotificationSync);
        }
        // The minimum of the slider range maps to normalised 0, so the slider and the parameter
        // share one range.
        EXPECT_EQ (p.getValue(), 0.0f);
        // The default is converted to plain units, so the double-click target matches what the
        // parameter resets to.
        EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), (double) p.convertFrom0to1 (p.getDefaultValue()));
        boundIds.push_back (row.id);
    }

    // Counts every row that reached the end, so an early failed assertion in any row shows up here
    // too.
    EXPECT_EQ (boundIds.size(), 25u);
}

TEST_F (ContentControls, TogglesAndDivisionBoxAreBoundInPlace)
{
    const struct { juce::TextButton& button; const char* text; const char* id; juce::Colour accent; } toggles[] = {
        { Probe::syncButton (content), "SYNC", "oscSync", modulatorColour },
        { Probe::bypassButton (content), "BYPASS", "masterBypass", feedbackColour },
    };

    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.id);
        EXPECT_EQ (t.button.getButtonText(), t.text);
        // The on colour is the section accent at alpha 0xd9.
        EXPECT_EQ (t.button.findColour (juce::TextButton::buttonOnColourId), t.accent.withAlpha ((juce::uint8) 0xd9));

        // Sets the parameter on before the click, so the click below must turn it off.
        param (processor, t.id).setValueNotifyingHost (1.0f);
        pump (5);
        EXPECT_TRUE (t.button.getToggleState());

        // The click toggles the button off and writes 0 once the pump below delivers it.
        t.button.triggerClick();
        pump();
        EXPECT_EQ (getParam (processor, t.id), 0.0f);
    }

    EXPECT_NE (Probe::syncAttachment (content), nullptr);
    EXPECT_NE (Probe::bypassAttachment (content), nullptr);
    ASSERT_NE (Probe::divAttachment (content), nullptr);

    // SYNC, then the division box, right after the MODULATOR knobs.
    const auto syncIndex = content.getIndexOfChildComponent (&Probe::syncButton (content));
    // SYNC comes right after the FOLD caption, the last of the modulator rows in the table.
    EXPECT_EQ (syncIndex, content.getIndexOfChildComponent (&Probe::knob (content, "modFold").caption) + 1);
    EXPECT_EQ (content.getIndexOfChildComponent (&Probe::divBox (content)), syncIndex + 1);

    Probe::divBox (content).setSelectedId (6, juce::sendNotificationSync); // "1/8T"
    EXPECT_EQ (Probe::divBox (content).getText(), "1/8T");
    EXPECT_EQ (getParam (processor, "oscDiv"), 5.0f);
}

TEST_F (ContentControls, RatioBoxShowsTheRatioAndATypedRatioSelectsIt)
{
    auto& slider = Probe::knob (content, "oscRatio").slider;
    auto& ratio = param (processor, "oscRatio");
    auto* box = valueBoxOf (slider);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "3") << "the default, index 6";

    // Choice texts in index order; index 6, "3", is the default.
    const char* ratios[] = { "0.25", "0.5", "0.75", "1", "1.5", "2", "3", "4", "5", "6", "7", "8" };

    for (int index = 0; index < 12; ++index)
    {
        SCOPED_TRACE (index);

        // From the host side, as automation, a preset, undo or reset reach it.
        ratio.setValueNotifyingHost (ratio.convertTo0to1 ((float) index));
        pump (5);
        EXPECT_EQ (slider.getValue(), (double) index);
        EXPECT_EQ (box->getText(), ratios[index]);
        EXPECT_EQ (box->getText(), ratio.getCurrentValueAsText()) << "the same text the host shows";

        // Typed into the box: start from another ratio, type this one and press return.
        ratio.setValueNotifyingHost (ratio.convertTo0to1 ((float) (11 - index)));
        pump (5);
        // Opens the box's editor as a user would, to type over it.
        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText (ratios[index], false);
        // Closing the editor without discarding commits the text, which goes through the
        // parameter's text conversion to an index.
        box->hideEditor (false);
        pump (5);
        EXPECT_EQ (getParam (processor, "oscRatio"), (float) index);
        EXPECT_EQ (box->getText(), ratios[index]);
    }

    // Every other knob keeps the general number format.
    auto& fine = Probe::knob (content, "oscFine").slider;
    EXPECT_EQ (valueBoxOf (fine)->getText(), "1.000");
}

// Every selector's labels, each one selected and unselected, at several window scales: no
// label's ink lies beyond the selector's edges, where component clipping would cut it. A
// label moved inward touches the edge it was moved from, so it moved no further than needed.
TEST_F (ContentControls, StepLabelsShowInFullAtEveryScale)
{
    // Painting is shifted right by margin, leaving empty columns on both sides where any ink past
    // the selector's edges would show up.
    constexpr int margin = 30; // drawn unclipped, with room on both sides to catch overflow

    for (auto* selector : { &Probe::oscWaveSelector (content), &Probe::pitchModeSelector (content),
                            &Probe::oversampleSelector (content) })
    {
        const auto& labels = selector->getLabels();
        const auto w = (float) selector->getWidth();
        // The image is only as tall as the label band, taken as the height of the first label's
        // area.
        const auto bandHeight = selector->getLabelArea (0).getHeight(); // only labels are drawn above it
        ASSERT_GT (w, 0.0f);

        for (int selected = 0; selected < labels.size(); ++selected)
        {
            selector->setIndex (selected);

            for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (labels[0] + " selected " + juce::String (selected) + " at " + juce::String (scale));

                // Created cleared, so every pixel starts fully transparent and any non-zero alpha
                // is ink.
                juce::Image image (juce::Image::ARGB, (int) std::ceil ((w + 2.0f * margin) * scale),
                                   (int) std::ceil (bandHeight * scale), true);
                {
                    juce::Graphics g (image);
                    // Translates first, then scales, so the selector's left edge lands at margin ×
                    // scale in image pixels.
                    g.addTransform (juce::AffineTransform::translation ((float) margin, 0.0f).scaled (scale));
                    selector->paint (g);
                }

                // Columns the selector covers at this scale, partly covered ones included.
                const auto firstColumn = (int) std::floor ((float) margin * scale);
                const auto lastColumn = (int) std::ceil (((float) margin + w) * scale) - 1;

                // A column is inked if any of its pixels has non-zero alpha.
                const auto columnIsInked = [&] (int x)
                {
                    for (int y = 0; y < image.getHeight(); ++y)
                        if (image.getPixelAt (x, y).getAlpha() != 0)
                            return true;
                    return false;
                };

                // Fails at the first inked column outside the selector's span.
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto outside = x < firstColumn || x > lastColumn;
                    ASSERT_FALSE (outside && columnIsInked (x)) << "ink in column " << x << " of " << image.getWidth();
                }

                for (int i = 0; i < labels.size(); ++i)
                {
                    // A non-zero shift means the label's centre was moved off its tick; a positive
                    // shift moves it right, away from the left edge.
                    const auto shift = selector->getLabelArea (i).getCentreX() - selector->getStepX (i);

                    if (shift != 0.0f)
                    {
                        // A label moved away from an edge must still touch that edge, so it moved
                        // no further than needed to keep it inside.
                        EXPECT_TRUE (columnIsInked (shift > 0.0f ? firstColumn : lastColumn))
                            << labels[i] << " moved by " << shift << ", further than needed";
                    }
                }
            }
        }
    }

    // With the fonts the tests run with, only the long first label of PITCH needs the room;
    // every other label stays over its tick, selected or not.
    auto& pitch = Probe::pitchModeSelector (content);
    for (auto* selector : { &Probe::oscWaveSelector (content), &pitch, &Probe::oversampleSelector (content) })
    {
        for (int selected = 0; selected < selector->getLabels().size(); ++selected)
        {
            selector->setIndex (selected);
            // A label is off its tick exactly when it is PITCH's first label, for every selected
            // step.
            for (int i = 0; i < selector->getLabels().size(); ++i)
                EXPECT_EQ (selector->getLabelArea (i).getCentreX() != selector->getStepX (i), selector == &pitch && i == 0)
                    << selector->getLabels()[i] << " with step " << selected << " selected";
        }
    }
}
