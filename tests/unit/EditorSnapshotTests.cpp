// The window's picture, pixel for pixel, against reference images: at scales 1.0 and 1.5,
// with every section open, with STAGES collapsed and with all three collapsed. Guards
// refactorings of the editor that must not move a pixel.
//
// QUORVELLA_WRITE_SNAPSHOTS=1 rewrites the reference images from the current code instead
// of comparing (run it only from a commit whose picture is known good).
#include "EditorContentTestSupport.h"

#include <cmath>
#include <cstdlib>

using namespace editortest;

namespace
{
using EditorSnapshot = EditorFixture;

juce::File snapshotFolder()
{
    return juce::File (QUORVELLA_SOURCE_DIR).getChildFile ("tests/data/editor-snapshots");
}

bool rewritingSnapshots()
{
    const char* flag = std::getenv ("QUORVELLA_WRITE_SNAPSHOTS");
    return flag != nullptr && juce::String (flag) == "1";
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Pixels whose ARGB differs, and the smallest rectangle holding them; count -1 when the
// sizes differ.
struct PixelDifference
{
    int count = 0;
    juce::Rectangle<int> bounds;
};

PixelDifference comparePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return { -1, {} };

    PixelDifference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
            {
                d.bounds = d.bounds.getUnion ({ x, y, 1, 1 });
                ++d.count;
            }

    return d;
}

// The content as the window shows it: the window opened at the given scale, the content
// drawn at the scale the window gave it. No audio ever ran, so meters, scope and pitch
// readout are at rest.
juce::Image renderWindow (QuorvellaAudioProcessor& p, double scale, bool stages, bool allCollapsed)
{
    p.apvts.state.setProperty ("uiScale", scale, nullptr);
    p.apvts.state.setProperty ("displayCollapsed", allCollapsed, nullptr);
    p.apvts.state.setProperty ("stagesCollapsed", stages || allCollapsed, nullptr);
    p.apvts.state.setProperty ("masterCollapsed", allCollapsed, nullptr);

    QuorvellaAudioProcessorEditor editor (p);
    auto& content = editor.getContent();
    Probe::pollProcessor (content);

    const auto contentScale = (float) content.getTransform().mat00;
    EXPECT_FLOAT_EQ (contentScale, (float) scale);
    return content.createComponentSnapshot (content.getLocalBounds(), true, contentScale);
}
} // namespace

TEST_F (EditorSnapshot, WindowMatchesTheReferenceImages)
{
    const struct { const char* name; double scale; bool stagesCollapsed, allCollapsed; } cases[] = {
        { "open-1.0", 1.0, false, false },
        { "open-1.5", 1.5, false, false },
        { "stages-collapsed-1.0", 1.0, true, false },
        { "stages-collapsed-1.5", 1.5, true, false },
        { "all-collapsed-1.0", 1.0, false, true },
        { "all-collapsed-1.5", 1.5, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makeProcessor();
        const auto image = renderWindow (p, c.scale, c.stagesCollapsed, c.allCollapsed);
        const auto file = snapshotFolder().getChildFile (juce::String (c.name) + ".png");

        // A second window on the same state draws the same pixels: nothing in the picture
        // depends on time or on what ran before.
        const auto again = renderWindow (p, c.scale, c.stagesCollapsed, c.allCollapsed);
        ASSERT_EQ (comparePixels (image, again).count, 0);

        if (rewritingSnapshots())
        {
            writePng (image, file);
            continue;
        }

        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " (QUORVELLA_WRITE_SNAPSHOTS=1 makes it)";
        const auto reference = juce::ImageFileFormat::loadFrom (file);
        const auto different = comparePixels (image, reference);

        if (different.count != 0)
            writePng (image, juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("quorvella-snapshot-" + juce::String (c.name) + ".png"));

        EXPECT_EQ (different.count, 0) << "changed pixels within " << different.bounds.toString() << ", size "
                                       << image.getWidth() << " x " << image.getHeight() << ", reference "
                                       << reference.getWidth() << " x " << reference.getHeight();
    }
}
