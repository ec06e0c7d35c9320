#include "terminal/CommandLineArguments.h"
#include "terminal/CommandLineMode.h"
#include "app/qm_installerApplication.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (qm_installerApplication)

int main (int argc, char* argv[])
{
    // Decided before the framework starts, so that a terminal run never needs a display.
    const auto arguments = CommandLineArguments::fromProgramArguments (argc, argv);

    if (CommandLineMode::handles (arguments))
        return CommandLineMode::run (arguments, CommandLineMode::Environment::fromProcess(), std::cout, std::cerr);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
