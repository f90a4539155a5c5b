/*
 * Draws an undo or redo button as a curved arrow. paintButton has the look-and-feel paint the
 * usual button background, then strokes an arc and fills a triangular head that makeArrowShape
 * computes from the current size. The shape is rebuilt on every paint, so it follows resizing
 * without any stored geometry.
 */
#include "editor/QvArrowButton.h"

#include <cmath>

QvArrowButton::QvArrowButton (bool redo)
    : juce::Button ({}), isRedo (redo)
{
}

QvArrowButton::ArrowShape QvArrowButton::makeArrowShape (float width, float height, bool redo)
{
    constexpr float degToRad = 0.017453292f;
    const float r = juce::jmin (width, height) * 0.28f;
    const float cx = width * 0.5f;
    const float cy = height * 0.5f;

    // Both arcs pass over 12 o'clock; undo runs anticlockwise, redo clockwise.
    const float from = (redo ? -130.0f : 130.0f) * degToRad;
    const float to = -from;

    ArrowShape shape;
    shape.arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);

    // addCentredArc measures angles clockwise from 12 o'clock, so the arc ends at (sin, -cos)
    // times r and the clockwise tangent there is (cos, sin). sigma flips that tangent for the
    // anticlockwise undo arc, so the head always points along the direction of travel.
    const juce::Point<float> end (cx + std::sin (to) * r, cy - std::cos (to) * r);
    const float sigma = redo ? 1.0f : -1.0f;
    const juce::Point<float> d (sigma * std::cos (to), sigma * std::sin (to));
    const juce::Point<float> n (-d.y, d.x);
    const float halfLength = 0.85f * r * 0.5f;
    const float halfBase = 0.75f * r * 0.5f;

    const auto apex = end + d * halfLength;
    const auto back = end - d * halfLength;
    shape.head.startNewSubPath (apex);
    shape.head.lineTo (back + n * halfBase);
    shape.head.lineTo (back - n * halfBase);
    shape.head.closeSubPath();
    return shape;
}

void QvArrowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const auto shape = makeArrowShape ((float) getWidth(), (float) getHeight(), isRedo);
    // Disabled buttons draw the arrow at 40% opacity.
    g.setColour (findColour (juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.4f));
    g.strokePath (shape.arc, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    g.fillPath (shape.head);
}
