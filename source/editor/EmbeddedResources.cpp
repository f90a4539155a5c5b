/*
 * Builds the typeface and the logo from bytes compiled into BinaryData; every call makes a new
 * object.
 */
#include "editor/EmbeddedResources.h"

#include "BinaryData.h"

juce::Typeface::Ptr makeEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::Jost500Medium_ttf,
                                                    (size_t) BinaryData::Jost500Medium_ttfSize);
}

std::unique_ptr<juce::Drawable> makeLogoDrawable()
{
    return juce::Drawable::createFromImageData (BinaryData::kestro_logo_svg,
                                                (size_t) BinaryData::kestro_logo_svgSize);
}
