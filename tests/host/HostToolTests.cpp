// The built qvhost run as a user runs it, against the built bundle.
#include "HostTestSupport.h"

#include <cmath>

namespace
{

// Each test gets its own ScratchFolder, created when the fixture is built and deleted with
// everything in it when the test ends, so output WAVs, state files and the captured stdout and
// stderr of one test never reach another.
class HostTool : public ::testing::Test
{
protected:
    // Every call starts a new qvhost process through the shell; stdout and stderr go to files in
    // the scratch folder, which are read into the ToolRun and then deleted.
    hosttest::ToolRun run (juce::StringArray args) { return hosttest::runHostTool (args, scratch); }

    // An absolute path is passed because the command runs from whatever the shell's working folder
    // is.
    static juce::String bundle() { return hosttest::bundlePath().getFullPathName(); }

    // The stdout line that shows the parameter with this name (quoted as qvhost prints it).
    static juce::String lineFor (const juce::String& output, const juce::String& name)
    {
        // Returns the first line that holds the name in double quotes, so a name that is only part
        // of a longer one does not match it: "Fold" would not match a line showing "Mod Fold".
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains (name.quoted()))
                return line;

        // An empty string when nothing matches, so the contains checks that follow fail instead of
        // throwing.
        return {};
    }

    hosttest::ScratchFolder scratch;
};

TEST_F (HostTool, InfoPrintsWhatAHostSees)
{
    const auto result = run ({ "info", bundle() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;

    // Each fragment is checked as a substring anywhere in stdout, so neither the order of these
    // lines nor the text between them is tested.
    for (auto* expected : { "vendor \"KESTRO\"", "flags 16", "Classes: 2",
                            "cid ABCDEF019182FAEB4B53545151766C61", "cid ABCDEF011234ABCD4B53545151766C61",
                            "category \"Audio Module Class\"", "category \"Component Controller Class\"",
                            "subCategories \"Fx|Distortion\"", "version \"1.1.0\"", "sdkVersion \"VST 3.8.0\"",
                            "unicode name \"Quorvella\"", "Tail: 0.1 s",
                            "mono -> mono:     supported", "stereo -> stereo: supported",
                            "mono -> stereo:   refused", "stereo -> mono:   refused" })
        EXPECT_TRUE (result.out.contains (expected)) << expected;

    // These defaults agree with the table in the hosted-plug-in tests: choice index 2 of
    // OFF/2X/4X, and -0.64 for Env>Index.
    EXPECT_TRUE (lineFor (result.out, "Oversample").contains ("\"4X\""));
    EXPECT_TRUE (lineFor (result.out, "Env>Index").contains ("\"-0.64\""));
    EXPECT_TRUE (result.out.contains ("[host bypass]"));

    // The integer after the first "Latency: " is read; if the label is missing, getIntValue gives
    // 0 and the comparison fails. Exponent 2 stands for the default 4X factor.
    const auto latency = result.out.fromFirstOccurrenceOf ("Latency: ", false, false).getIntValue();
    EXPECT_EQ (latency, hosttest::expectedLatency (48000.0, 2));
}

TEST_F (HostTool, RendersAToneAt48kWithTheDefaults)
{
    const auto out = scratch.file ("tone.wav");
    // There is no --seconds option, so the tool's default length applies; the sample count checked
    // below is 2 s at 48 kHz.
    const auto result = run ({ "render", bundle(), "--tone", "110", "--rate", "48000", "--out", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // 4 ms plus the 4X oversampler's filter delay, rounded.
    const auto latency = result.out.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    // 192 is 4 ms at 48 kHz on its own, so a value above it shows that the oversampler's delay was
    // added; the exact value is checked next.
    EXPECT_GT (latency, 192);
    EXPECT_LT (latency, 260);
    EXPECT_EQ (latency, hosttest::expectedLatency (48000.0, 2)) << result.out;

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (qvhost::readWav (out, audio, rate, error)) << error;
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // 96000 samples are 2 s at 48000 Hz.
    EXPECT_EQ (audio.getNumSamples(), 96000);

    float peak = 0.0f;
    bool finite = true;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // Once a sample is not finite, the && keeps the flag false for the rest of the loop.
            finite = finite && std::isfinite (audio.getSample (channel, i));
            peak = juce::jmax (peak, std::abs (audio.getSample (channel, i)));
        }

    EXPECT_TRUE (finite);
    // The lower bound shows the tone got through; the upper bound catches a blown-up output that
    // is still finite.
    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (peak, 16.0f);
    // Channel 0 from sample 48000 for 48000 samples is the second of the two seconds, so sound
    // that dies out early fails this check.
    EXPECT_GT (audio.getRMSLevel (0, 48000, 48000), 0.01f) << "the second half holds sound";
}

TEST_F (HostTool, RendersAnInputFileInMonoWithParametersNotesAndState)
{
    const auto state = scratch.file ("state.bin");
    // The state saved here has only pitchMode changed; the render below loads it and then applies
    // its own --param values as well.
    ASSERT_EQ (run ({ "save-state", bundle(), "--out", state.getFullPathName(), "--param", "pitchMode=MIDI" }).exitCode, 0);

    // 22050 samples at 44100 Hz are 0.5 s, so both note times given below fall inside the input.
    juce::AudioBuffer<float> input (2, 22050);
    qvhost::fillTone (input, 44100.0, 220.0, 0.25f);
    juce::String error;
    const auto in = scratch.file ("in.wav");
    ASSERT_TRUE (qvhost::writeWav (in, input, 44100.0, error)) << error;

    const auto out = scratch.file ("out.wav");
    const auto result = run ({ "render", bundle(), "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                               "--mono", "--block", "100", "--state", state.getFullPathName(),
                               "--param", "oversample=OFF", "--param", "Dry/Wet=1", "--note", "A2@0.1",
                               "--note", "72@0.3" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // Oversampling is OFF, so only the 4 ms remain: 44100 × 0.004 = 176.4, which rounds to 176.
    EXPECT_TRUE (result.out.contains ("latency: 176 samples")) << result.out;

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    ASSERT_TRUE (qvhost::readWav (out, audio, rate, error)) << error;
    EXPECT_EQ (rate, 44100.0);
    // --mono gives one channel, and the output has the same 22050 samples as the input.
    EXPECT_EQ (audio.getNumChannels(), 1);
    EXPECT_EQ (audio.getNumSamples(), 22050);
}

TEST_F (HostTool, SavedStateLoadsBackWithTheChangedParameters)
{
    const auto state = scratch.file ("state.bin");
    // Parameters are set by ID here, but load-state prints them by display name, which is why
    // lineFor is given names below.
    const auto saved = run ({ "save-state", bundle(), "--out", state.getFullPathName(), "--param", "dryWet=0.25",
                              "--param", "oversample=2X", "--param", "inTrim=-6", "--param", "oscWave=SQUARE" });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    ASSERT_TRUE (state.existsAsFile());

    const auto loaded = run ({ "load-state", bundle(), "--state", state.getFullPathName() });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.err;

    // In Trim is shown with one decimal ("-6.0"); Out Trim was never set and must still show its
    // default of 0.0.
    EXPECT_TRUE (lineFor (loaded.out, "Dry/Wet").contains ("\"0.25\"")) << loaded.out;
    EXPECT_TRUE (lineFor (loaded.out, "Oversample").contains ("\"2X\"")) << loaded.out;
    EXPECT_TRUE (lineFor (loaded.out, "In Trim").contains ("\"-6.0\"")) << loaded.out;
    EXPECT_TRUE (lineFor (loaded.out, "Osc Wave").contains ("\"SQUARE\"")) << loaded.out;
    EXPECT_TRUE (lineFor (loaded.out, "Out Trim").contains ("\"0.0\"")) << loaded.out;
}

TEST_F (HostTool, BadArgumentsGiveOneLineAndANonZeroExit)
{
    // A bundle folder whose module is not a shared object.
    const auto broken = scratch.file ("Broken.vst3");
    // createDirectory also creates the missing Contents folder, giving the bundle a module file
    // that is only text.
    broken.getChildFile ("Contents/x86_64-linux").createDirectory();
    broken.getChildFile ("Contents/x86_64-linux/Broken.so").replaceWithText ("not a library");

    const auto out = scratch.file ("out.wav").getFullPathName();
    const auto missing = scratch.file ("missing").getFullPathName();

    // As the cases show, argument and usage errors exit with 2, while missing files and modules
    // that fail to load exit with 1.
    struct Case { juce::StringArray args; int exitCode; const char* message; };
    const Case cases[] = {
        { {},                                                                  2, "missing command" },
        { { "convert", bundle() },                                             2, "unknown command" },
        { { "render" },                                                        2, "missing bundle" },
        { { "render", missing + ".vst3", "--out", out },                       1, "no such bundle" },
        { { "info", broken.getFullPathName() },                                1, "cannot load" },
        { { "render", broken.getFullPathName(), "--out", out },                1, "no VST3 plug-in" },
        { { "render", bundle() },                                              2, "needs --out" },
        { { "render", bundle(), "--out" },                                     2, "missing value" },
        { { "render", bundle(), "--out", out, "--bogus" },                     2, "unknown option" },
        { { "render", bundle(), "--out", out, "--param", "dryWet" },           2, "expected ID=VALUE" },
        { { "render", bundle(), "--out", out, "--param", "=0.5" },             2, "expected ID=VALUE" },
        { { "render", bundle(), "--out", out, "--param", "noSuchId=1" },       2, "unknown parameter ID 'noSuchId'" },
        { { "render", bundle(), "--out", out, "--param", "inTrim=100" },       2, "outside the range" },
        { { "render", bundle(), "--out", out, "--param", "inTrim=loud" },      2, "not a value" },
        { { "render", bundle(), "--out", out, "--param", "oversample=8X" },    2, "not a value" },
        { { "render", bundle(), "--out", out, "--param", "oversample=3" },     2, "not a value" },
        { { "render", bundle(), "--out", out, "--in", missing + ".wav" },      1, "no such input file" },
        { { "render", bundle(), "--out", out, "--in", missing, "--tone", "1" }, 2, "exclude each other" },
        { { "render", bundle(), "--out", out, "--tone", "abc" },               2, "bad --tone" },
        { { "render", bundle(), "--out", out, "--tone", "30000" },             2, "half the rate" },
        { { "render", bundle(), "--out", out, "--seconds", "0" },              2, "bad --seconds" },
        { { "render", bundle(), "--out", out, "--rate", "100" },               2, "bad --rate" },
        { { "render", bundle(), "--out", out, "--block", "0" },                2, "bad --block" },
        { { "render", bundle(), "--out", out, "--note", "H2@0" },              2, "bad --note" },
        { { "render", bundle(), "--out", out, "--note", "60@9" },              2, "beyond" },
        { { "render", bundle(), "--out", out, "--state", missing },            1, "cannot read state file" },
        { { "render", bundle(), "--out", missing + "/sub/out.wav" },           1, "no folder" },
        { { "save-state", bundle() },                                          2, "needs --out" },
        { { "load-state", bundle() },                                          2, "needs --state" },
        { { "load-state", bundle(), "--state", missing },                      1, "cannot read state file" },
        { { "info", bundle(), "--mono" },                                      2, "unknown option" },
    };

    // SCOPED_TRACE prints the arguments of the failing case, since all cases share one test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = run (c.args);

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.err.startsWith ("qvhost: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        // The only newline must be the last character. Without any newline, indexOfChar gives -1
        // and the check fails for any non-empty message.
        EXPECT_EQ (result.err.indexOfChar ('\n'), result.err.length() - 1) << "one line: " << result.err;
        // Every case shares the same out path, so a case that wrote a file would also make this
        // check fail for all the cases after it.
        EXPECT_FALSE (juce::File (out).exists()) << "a failed run writes no output";
    }
}

TEST_F (HostTool, HelpListsTheCommands)
{
    // --help given alone counts as success and prints to stdout.
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);

    for (auto* command : { "info <bundle.vst3>", "render <bundle.vst3> --out FILE.wav", "save-state", "load-state" })
        EXPECT_TRUE (result.out.contains (command)) << command;
}

} // namespace
