// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11QueueWatcher.h"

namespace
{
    ::Display* displayOfProcess()
    {
        const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    /** One of the process's own windows: an event sent there reaches the loop that reads. */
    ::Window anyWindowOfOurs()
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                if (auto handle = (::Window) peer->getNativeHandle())
                    return handle;

        return 0;
    }
}

X11QueueWatcher::X11QueueWatcher()
{
    if (auto* display = displayOfProcess())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeUpAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "_QM_INSTALLER_WAKE_UP", False);
    }

    startTimerHz (checksPerSecond);
}

X11QueueWatcher::~X11QueueWatcher()
{
    stopTimer();
}

void X11QueueWatcher::timerCallback()
{
    check();
}

bool X11QueueWatcher::check()
{
    auto* display = displayOfProcess();
    const auto window = anyWindowOfOurs();

    if (display == nullptr || window == 0 || wakeUpAtom == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what Xlib already holds: asking the socket would itself read, and would hide more.
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    XEvent wakeUp {};
    wakeUp.xclient.type = ClientMessage;
    wakeUp.xclient.display = display;
    wakeUp.xclient.window = window;
    wakeUp.xclient.message_type = (Atom) wakeUpAtom;
    wakeUp.xclient.format = 32;

    x->xSendEvent (display, window, False, NoEventMask, &wakeUp);
    x->xFlush (display);
    ++wakeUpsSent;
    return true;
}
