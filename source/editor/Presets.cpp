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

// Keeps the save dialog from reaching a preset box that has gone: when the box (and so
// the content holding it) is destroyed while the dialog is open, the dialog is dismissed
// and its completion finds no box.
struct PresetBoxWatch : public juce::ComponentListener
{
    PresetBoxWatch (juce::ComboBox& boxToWatch, juce::Component& dialogToDismiss)
        : box (&boxToWatch), dialog (dialogToDismiss)
    {
        box->addComponentListener (this);
    }

    ~PresetBoxWatch() override { detach(); }

    void detach()
    {
        if (box != nullptr)
            box->removeComponentListener (this);

        box = nullptr;
    }

    void componentBeingDeleted (juce::Component&) override
    {
        detach();
        dialog.exitModalState (0);
    }

    juce::ComboBox* box;
    juce::Component& dialog;
};
} // namespace

juce::File getPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quorvella")
        .getChildFile ("Presets");
}

juce::File getPresetFile (const juce::String& name)
{
    // Names are used as typed, but a name such as "../x" or "a/b" must not reach a file
    // outside the preset folder: such a name has no file.
    const auto folder = getPresetDirectory();
    const auto file = folder.getChildFile (name + ".xml");
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::StringArray findPresetNames()
{
    juce::StringArray names;

    for (const auto& file : getPresetDirectory().findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (presetNameOf (file));

    std::sort (names.begin(), names.end());
    return names;
}

void savePresetFile (juce::AudioProcessorValueTreeState& apvts, const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
        return;

    getPresetDirectory().createDirectory();

    // copyState flushes pending parameter values into the tree before copying it.
    if (const auto xml = apvts.copyState().createXml())
        xml->writeTo (file, {});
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

    savePresetFile (apvts, name);
    fillPresetBox (presetBox);
    presetBox.setText (name, juce::dontSendNotification);
}

void openSavePresetDialog (juce::Component& content, juce::ComboBox& presetBox,
                           juce::AudioProcessorValueTreeState& apvts)
{
    auto* dialog = new juce::AlertWindow ("Save Preset", "Name:", juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("name", {}, {}, false);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto watch = std::make_shared<PresetBoxWatch> (presetBox, *dialog);

    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([dialog, watch, &apvts] (int result)
                             {
                                 const std::unique_ptr<juce::AlertWindow> owned (dialog);
                                 const auto typedName = dialog->getTextEditorContents ("name");

                                 if (auto* box = watch->box)
                                 {
                                     watch->detach();
                                     saveTypedPreset (*box, apvts, result, typedName);
                                 }
                             }),
                             false);

    if (auto* field = dialog->getTextEditor ("name"))
        field->onReturnKey = [dialog] { dialog->exitModalState (1); };

    dialog->centreAroundComponent (&content, dialog->getWidth(), dialog->getHeight());
}
