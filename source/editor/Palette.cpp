/*
 * Builds the editor's caption font with the shared kerning.
 */
#include "editor/Palette.h"

juce::Font makeCaptionFont (float height)
{
    return juce::Font ("Verdana", height, juce::Font::plain).withExtraKerningFactor (editorFontKerning);
}
