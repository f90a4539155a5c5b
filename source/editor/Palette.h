#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's colours, fixed for the life of the module. The four column colours
// mark the MODULATOR, PM, FOLD and FEEDBACK stages wherever they appear.
inline const juce::Colour panelColour      { 0xff1e1e1eu };
inline const juce::Colour textColour       { 0xffb4b4b4u };
inline const juce::Colour brightTextColour { 0xfff7f7f7u };
inline const juce::Colour modulatorColour  { 0xffab83ffu };
inline const juce::Colour pmColour         { 0xff6a91ffu };
inline const juce::Colour foldColour       { 0xffffb846u };
inline const juce::Colour feedbackColour   { 0xffff6371u };

inline const juce::Colour darkPanelColour  { 0xff141414u };
inline const juce::Colour outlineColour    { 0xff333333u };
inline const juce::Colour logoColour       { 0xffa6a6a6u }; // replaces the logo's white

// Every editor font is spaced out by this much.
constexpr float editorFontKerning = 0.08f;

// "Verdana" at the given height, plain, with the editor's kerning. A new font per call.
juce::Font makeCaptionFont (float height);
