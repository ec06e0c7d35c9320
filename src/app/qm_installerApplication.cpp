#include "app/qm_installerApplication.h"

#include "ProjectInfo.h"
#include "controller/InstallerController.h"
#include "window/DesktopScale.h"
#include "window/DisplayDiagnosis.h"
#include "window/MainWindow.h"
#include "window/X11Desktop.h"
#include "screen/MainComponent.h"

#include <iostream>

qm_installerApplication::qm_installerApplication() = default;
qm_installerApplication::~qm_installerApplication() = default;

const juce::String qm_installerApplication::getApplicationName()    { return ProjectInfo::projectName; }
const juce::String qm_installerApplication::getApplicationVersion() { return ProjectInfo::versionString; }
bool qm_installerApplication::moreThanOneInstanceAllowed()          { return true; }

void qm_installerApplication::initialise (const juce::String&)
{
    // Without a display there is nowhere to put the window: say why rather than crash.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << DisplayDiagnosis::explainForProcess (getApplicationName()) << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // The window keeps its install folders and settings in the home folder: refuse a HOME
    // that would put them elsewhere, in the window and for a start from a terminal.
    const auto home = InstallerController::homeOfProcess();

    if (! home.isValid())
    {
        refuse (home.problem);
        return;
    }

    // Desktops other than GNOME ask for larger drawing through Xft.dpi or GDK_SCALE.
    const auto requested = DesktopScale::requestedScale (DesktopScale::findXftDpi (X11Desktop::getResourceDatabase()),
                                                         DesktopScale::findGdkScale (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {})));
    const auto extraScale = DesktopScale::extraScaleFor (requested, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale);
    if (extraScale > 1.0)
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) extraScale);

    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    // A window destroyed by another program ends the program as a close request does: after
    // a run that is going.
    destroyWatcher = std::make_unique<WindowDestroyWatcher> (*mainWindow, [this] { systemRequestedQuit(); });
}

void qm_installerApplication::refuse (const juce::String& problem)
{
    std::cerr << getApplicationName() << ": " << problem << std::endl;
    setApplicationReturnValue (1);

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (getApplicationName())
                                      .withMessage (problem)
                                      .withButton ("Quit"),
                                  [] (int) { quit(); });
}

void qm_installerApplication::shutdown()
{
    destroyWatcher = nullptr;
    mainWindow = nullptr;
}

void qm_installerApplication::anotherInstanceStarted (const juce::String&) {}

void qm_installerApplication::systemRequestedQuit()
{
    // A run that is going ends first: finished, never cut off halfway. The window keeps
    // showing its progress meanwhile.
    if (auto* screen = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr)
        screen->whenIdle ([] { quit(); });
    else
        quit();
}
