#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Jost Medium font and the maker's logo are compiled into the module, so the
// editor needs no files at run time.

// A new typeface made from the embedded font; null when the platform cannot load it.
juce::Typeface::Ptr makeEmbeddedTypeface();

// The logo as a drawable, still white (the caller recolours it); null when the
// embedded document cannot be parsed.
std::unique_ptr<juce::Drawable> makeLogoDrawable();
