// Runs every test with a private HOME and XDG_CONFIG_HOME, so that nothing a test
// saves (UI settings, presets) reaches the real user's files, and with JUCE's
// message manager alive for timers and parameter-tree flushes.
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/quorvella-test-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr)
        return 1;

    const std::string config = std::string (home) + "/.config";
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (std::string (home) + "/Documents").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
