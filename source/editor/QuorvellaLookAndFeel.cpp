/*
 * A dark theme built on LookAndFeel_V4. The constructor sets the colours for menus, alert windows,
 * text editors, buttons, combo boxes, scroll bars and labels, then loads an embedded typeface. The
 * draw overrides render buttons, combo boxes, labels and sliders flat with rounded corners, taking
 * each slider's accent from its "accentColour" property. Text uses two fonts: getControlFont, a
 * 10-pixel caption font for buttons, combo boxes and most labels, and getUIFont for numbers, which
 * falls back to the caption font when no typeface was loaded.
 */
#include "editor/QuorvellaLookAndFeel.h"

#include "editor/EmbeddedResources.h"

namespace
{
const juce::Colour sliderTrackColour { 0xff2a2a2au };
const juce::Colour knobBodyColour    { 0xff1a1a1au };
const juce::Colour knobOutlineColour { 0xff303030u };
const juce::Colour frameColour       { 0xff444444u }; // alert and text-editor outlines, scroll-bar thumb

// Shared by the track and value arcs of every rotary knob; the rounded caps give the arc ends
// round tips.
const juce::PathStrokeType arcStroke (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
} // namespace

QuorvellaLookAndFeel::QuorvellaLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, panelColour);
    setColour (juce::PopupMenu::textColourId, brightTextColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, outlineColour);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffffu));
    setColour (juce::AlertWindow::backgroundColourId, panelColour);
    setColour (juce::AlertWindow::textColourId, brightTextColour);
    setColour (juce::AlertWindow::outlineColourId, frameColour);
    setColour (juce::TextEditor::backgroundColourId, darkPanelColour);
    setColour (juce::TextEditor::textColourId, brightTextColour);
    setColour (juce::TextEditor::outlineColourId, frameColour);
    setColour (juce::TextEditor::focusedOutlineColourId, foldColour);
    setColour (juce::TextButton::buttonColourId, panelColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    // Black text for a toggled-on button, such as the help button while help mode is on.
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000u));
    setColour (juce::ComboBox::backgroundColourId, darkPanelColour);
    setColour (juce::ComboBox::textColourId, brightTextColour);
    setColour (juce::ComboBox::outlineColourId, outlineColour);
    setColour (juce::ScrollBar::thumbColourId, frameColour);
    setColour (juce::Label::textColourId, textColour);

    // May be null; getUIFont checks for that on every call.
    embeddedTypeface = makeEmbeddedTypeface();
}

QuorvellaLookAndFeel::~QuorvellaLookAndFeel() = default;

juce::Font QuorvellaLookAndFeel::getControlFont() const
{
    return makeCaptionFont (10.0f);
}

juce::Font QuorvellaLookAndFeel::getUIFont (float height) const
{
    if (embeddedTypeface == nullptr)
        return makeCaptionFont (height);

    // Kerning is applied only with the embedded typeface; the fallback caption font keeps its own
    // spacing.
    return juce::Font (embeddedTypeface).withHeight (height).withExtraKerningFactor (editorFontKerning);
}

juce::Colour QuorvellaLookAndFeel::getAccentColour (const juce::Component& slider)
{
    // The property holds an ARGB value as an int; casting through int to uint32 restores all 32
    // bits. A slider without the property gets the FOLD colour.
    if (auto* value = slider.getProperties().getVarPointer ("accentColour"))
        return juce::Colour ((juce::uint32) static_cast<int> (*value));

    return foldColour;
}

//==============================================================================
void QuorvellaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted,
                                                 bool shouldDrawButtonAsDown)
{
    auto c = backgroundColour;

    // Hover brightens and press darkens, each by 0.15, and both apply when a hovered button is
    // pressed.
    if (shouldDrawButtonAsHighlighted)
        c = c.brighter (0.15f);

    if (shouldDrawButtonAsDown)
        c = c.darker (0.15f);

    // Inset by half a pixel so the 0.7-wide outline stays inside the button; jmax keeps a
    // zero-size button from giving a negative width.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       (float) juce::jmax (button.getWidth() - 1, 0),
                                       (float) juce::jmax (button.getHeight() - 1, 0));
    g.setColour (c);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (c.brighter (0.25f));
    g.drawRoundedRectangle (area, 3.0f, 0.7f);
}

juce::Font QuorvellaLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getControlFont();
}

void QuorvellaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Colour follows the toggle state alone; the highlight and down flags do not affect the text.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (getControlFont());
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
void QuorvellaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                         int, int, int, int, juce::ComboBox& box)
{
    // Only a filled, outlined box is drawn: no arrow, and the pressed-state and arrow-area
    // arguments are ignored.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 0.7f);
}

juce::Font QuorvellaLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getControlFont();
}

void QuorvellaLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text label is inset by 2 horizontally and 1 vertically, and its font is reset each time
    // the box lays out its label.
    label.setBounds (2, 1, box.getWidth() - 4, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void QuorvellaLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is painted even while the label is being edited; only the text is left to the
    // editor.
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), 3.0f);

    if (label.isBeingEdited())
        return;

    auto font = getLabelFont (label);
    auto justification = label.getJustificationType();

    // Labels with component ID "num" use the 14-pixel UI font, unless one of the parent checks
    // below overrides it.
    if (label.getComponentID() == "num")
        font = getUIFont (14.0f);

    // Text inside a combo box or a slider's text box is always centred; the combo box gets the
    // control font and the slider's box the 14-pixel UI font.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
    {
        font = getComboBoxFont (*box);
        justification = juce::Justification::centred;
    }
    else if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
    {
        font = getUIFont (14.0f);
        justification = juce::Justification::centred;
    }

    // Disabled labels draw at half alpha.
    g.setColour (label.findColour (juce::Label::textColourId)
                      .withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      justification, 1, 0.0f);
}

// A font given to a label with setFont is never used, because drawLabel takes its font from here
// or from the cases above.
juce::Font QuorvellaLookAndFeel::getLabelFont (juce::Label&)
{
    return getControlFont();
}

//==============================================================================
void QuorvellaLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders are drawn here; every other linear style goes to
    // LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const auto accent = getAccentColour (slider);
    const float left = (float) x;
    const float cy = (float) y + (float) height * 0.5f;

    g.setColour (sliderTrackColour);
    // A 3-pixel track across the full width, centred vertically.
    g.fillRoundedRectangle (left, cy - 1.5f, (float) width, 3.0f, 1.5f);

    g.setColour (accent);

    // Skips the filled part when the thumb is at or left of the track start, where its width would
    // be zero or negative.
    if (sliderPos - left > 0.0f)
        g.fillRoundedRectangle (left, cy - 1.5f, sliderPos - left, 3.0f, 1.5f);

    // The thumb is 8 by 14, centred on sliderPos.
    g.fillRoundedRectangle (sliderPos - 4.0f, cy - 7.0f, 8.0f, 14.0f, 2.0f);
}

void QuorvellaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    const auto accent = getAccentColour (slider);
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // The arc radius is 42% of the smaller side: a 60 by 60 knob gets r = 25.2, a body of radius
    // 15.1 and a pointer 9.4 long.
    const float r = juce::jmin ((float) width, (float) height) * 0.42f;
    // a interpolates linearly between the start and end angles by the proportional position.
    const float a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (sliderTrackColour);
    g.strokePath (track, arcStroke);

    // Below 0.001 the value arc is left out, so a knob at its minimum shows only the track.
    if (sliderPosProportional > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, a, true);
        g.setColour (accent);
        g.strokePath (value, arcStroke);
    }

    const float b = 0.6f * r;
    g.setColour (knobBodyColour);
    g.fillEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);
    g.setColour (knobOutlineColour);
    g.drawEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b, 0.8f);

    const float p = 0.62f * b;
    // Angles run clockwise from 12 o'clock, so x adds the sine and y subtracts the cosine.
    const float tx = cx + std::sin (a) * p;
    const float ty = cy - std::cos (a) * p;
    g.setColour (accent);
    g.drawLine (cx, cy, tx, ty, 1.8f);
    g.fillEllipse (tx - 2.0f, ty - 2.0f, 4.0f, 4.0f);
}
