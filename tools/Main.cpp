#include "HostCore.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc < 2)
    {
        std::cerr << "usage: qvhost <bundle.vst3>\n";
        return 2;
    }

    juce::String error;
    auto plugin = loadVst3Plugin (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                                  48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << "qvhost: " << error << "\n";
        return 1;
    }

    std::cout << plugin->getName() << "\n";
    return 0;
}
