// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11RoundTrip.h"

// How the loop reads a descriptor's events on demand: not part of JUCE's public headers, and
// reached by path as JUCE's own plug-in wrappers do.
#if JUCE_MAJOR_VERSION >= 8
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
    bool handOverPending = false;
    int handOvers = 0;

    ::Display* displayOfProcess()
    {
        const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    bool eventsWaitInXlibsQueue (::Display* display)
    {
        // Only what Xlib already holds: asking the socket would itself read, and would hide more.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    }

    /** JUCE's own reader of the X connection, which dispatches every event Xlib holds. */
    void readQueuedEvents()
    {
        handOverPending = false;

        if (auto* display = displayOfProcess())
            if (eventsWaitInXlibsQueue (display))
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    }
}

X11RoundTrip::~X11RoundTrip()
{
    handOverQueuedEvents();
}

bool X11RoundTrip::handOverQueuedEvents()
{
    auto* display = displayOfProcess();

    if (display == nullptr || ! eventsWaitInXlibsQueue (display))
        return false;

    // Read after the code that made the round trip has returned (it may be handling an event
    // itself), through the loop's own message queue: an event sent to the X server to wake it
    // could itself be read into Xlib's queue before the loop looks at the socket.
    if (! std::exchange (handOverPending, true))
    {
        juce::MessageManager::callAsync (readQueuedEvents);
        ++handOvers;
    }

    return true;
}

int X11RoundTrip::getHandOvers() noexcept
{
    return handOvers;
}
