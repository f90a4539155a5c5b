#include "editor/EditHistory.h"

#include "core/PluginProcessor.h"

void resetParametersToDefaults (QuorvellaAudioProcessor& processor)
{
    processor.beginUndoTransaction ("Reset");

    // Every parameter is sent, also one already at its default, so the host sees one
    // gesture per parameter.
    for (auto* parameter : processor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
}
