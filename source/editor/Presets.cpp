#include "editor/Presets.h"

#include "core/PluginProcessor.h"
#include "core/StateDocument.h"

#include <algorithm>
#include <memory>

namespace
{
const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };

// The name a preset file is listed under: its file name without the last extension,
// or the whole file name when the only dot starts it.
juce::String presetNameOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto start = path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1;
    const auto end = path.lastIndexOfChar ('.');

    return start < end ? path.substring (start, end) : path.substring (start);
}

// The open "Save Preset" dialog. It deletes itself when it completes, and at once when the
// preset box (and so the content holding it) is destroyed first: it never waits for the
// modal manager's asynchronous callback, which the framework drops at shutdown.
class SavePresetDialog final : public juce::AlertWindow,
                               private juce::ComponentListener
{
public:
    SavePresetDialog (juce::ComboBox& boxToFill, juce::AudioProcessorValueTreeState& stateToSave)
        : juce::AlertWindow ("Save Preset", "Name:", juce::MessageBoxIconType::NoIcon, nullptr),
          box (boxToFill),
          apvts (stateToSave)
    {
        addTextEditor ("name", {}, {}, false);
        addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        box.addComponentListener (this);
    }

    ~SavePresetDialog() override { box.removeComponentListener (this); }

    void open (juce::Component& content)
    {
        const juce::Component::SafePointer<SavePresetDialog> self (this);

        enterModalState (true,
                         juce::ModalCallbackFunction::create ([self] (int result)
                         {
                             if (auto* dialog = self.getComponent())
                                 dialog->complete (result);
                         }),
                         false);

        if (auto* field = getTextEditor ("name"))
            field->onReturnKey = [this] { exitModalState (1); };

        centreAroundComponent (&content, getWidth(), getHeight());
    }

private:
    void complete (int result)
    {
        const std::unique_ptr<SavePresetDialog> owned (this);
        saveTypedPreset (box, apvts, result, getTextEditorContents ("name"));
    }

    void componentBeingDeleted (juce::Component&) override { delete this; }

    juce::ComboBox& box;
    juce::AudioProcessorValueTreeState& apvts;
};
} // namespace

juce::File getPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quorvella")
        .getChildFile ("Presets");
}

bool isAllowedPresetName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}

juce::File getPresetFile (const juce::String& name)
{
    // Appended to the folder's path, never resolved as a relative path: "~mine" is a file
    // in the folder, not one in the home folder. A name holding a separator would reach
    // another folder, so it has no file.
    if (name.containsChar ('/') || name.containsChar (juce::File::getSeparatorChar()))
        return {};

    return juce::File (getPresetDirectory().getFullPathName() + juce::File::getSeparatorString() + name + ".xml");
}

juce::StringArray findPresetNames()
{
    juce::StringArray names;

    for (const auto& file : getPresetDirectory().findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (presetNameOf (file));

    std::sort (names.begin(), names.end());
    return names;
}

bool savePresetFile (juce::AudioProcessorValueTreeState& apvts, const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
        return false;

    getPresetDirectory().createDirectory();

    // copyState flushes pending parameter values into the tree before copying it.
    const auto xml = apvts.copyState().createXml();
    return xml != nullptr && xml->writeTo (file, {});
}

void loadPresetFile (juce::AudioProcessorValueTreeState& apvts, const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (! file.existsAsFile())
        return;

    const auto tree = readStateFile (file, apvts);

    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        auto* parameter = apvts.getParameter (child[idKey].toString());

        if (parameter == nullptr)
            continue;

        const auto value = static_cast<float> (static_cast<double> (child[valueKey]));

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

void fillPresetBox (juce::ComboBox& presetBox)
{
    presetBox.clear (juce::dontSendNotification);

    const auto names = findPresetNames();

    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            presetBox.addItem (names[i], i + 1);
}

void loadChosenPreset (juce::ComboBox& presetBox, QuorvellaAudioProcessor& processor)
{
    if (presetBox.getSelectedId() <= 0)
        return;

    const auto name = presetBox.getText();

    // The parameters reach the history at the tree's next flush, all in this transaction.
    processor.beginUndoTransaction ("Load Preset: " + name);
    loadPresetFile (processor.apvts, name);
}

void deleteChosenPreset (juce::ComboBox& presetBox)
{
    if (presetBox.getSelectedId() <= 0)
        return;

    getPresetFile (presetBox.getText()).deleteFile();
    fillPresetBox (presetBox);
    presetBox.setSelectedId (0, juce::dontSendNotification);
}

void saveTypedPreset (juce::ComboBox& presetBox, juce::AudioProcessorValueTreeState& apvts,
                      int result, const juce::String& typedName)
{
    const auto name = typedName.trim();

    if (result != 1 || name.isEmpty())
        return;

    // A refused name, or one the file system refuses (too long, say), must not look saved.
    const auto saved = isAllowedPresetName (name) && savePresetFile (apvts, name);
    fillPresetBox (presetBox);
    presetBox.setText (saved ? name : "Not saved: " + name, juce::dontSendNotification);
}

void openSavePresetDialog (juce::Component& content, juce::ComboBox& presetBox,
                           juce::AudioProcessorValueTreeState& apvts)
{
    (new SavePresetDialog (presetBox, apvts))->open (content);
}
