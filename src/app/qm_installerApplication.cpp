#include "app/qm_installerApplication.h"

#include "ProjectInfo.h"
#include "screen/MainComponent.h"

#include <iostream>

const juce::String qm_installerApplication::getApplicationName()    { return ProjectInfo::projectName; }
const juce::String qm_installerApplication::getApplicationVersion() { return ProjectInfo::versionString; }
bool qm_installerApplication::moreThanOneInstanceAllowed()          { return true; }

void qm_installerApplication::initialise (const juce::String&)
{
    // Without a display there is nowhere to put the window: say so rather than crash.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": no display found; it needs a graphical desktop "
                                             "(is DISPLAY set?)" << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void qm_installerApplication::shutdown()
{
    mainWindow = nullptr;
}

void qm_installerApplication::anotherInstanceStarted (const juce::String&) {}

void qm_installerApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
qm_installerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void qm_installerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
