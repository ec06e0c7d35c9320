// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11WindowState.h"

#include "window/X11RoundTrip.h"

namespace
{
    // More states than any window manager sets at once.
    constexpr long stateLimit = 32;

    ::Window windowOf (juce::Component& window)
    {
        // 0 for a window not on the desktop, which hasAnyState treats as having no state.
        auto* peer = window.getPeer();
        return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
    }

    /** Whether the window's _NET_WM_STATE holds any of the named states. */
    bool hasAnyState (juce::Component& window, std::initializer_list<const char*> names)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto handle = windowOf (window);

        if (windowSystem == nullptr || handle == 0)
            return false;

        auto* display = windowSystem->getDisplay();
        // Before the lock, so that the queue is looked at after the lock is released.
        const X11RoundTrip roundTrip;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto state = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_STATE");

        // No client interned the name, so no window carries the state.
        if (state == None)
            return false;

        // At most stateLimit atoms are read; states past that are not seen.
        const juce::XWindowSystemUtilities::GetXProperty property (display, handle, state, 0, stateLimit,
                                                                   false, XA_ATOM);

        if (! property.success || property.data == nullptr || property.actualFormat != 32)
            return false;

        const auto* atoms = reinterpret_cast<const Atom*> (property.data);

        for (const auto* name : names)
        {
            // A state name never interned is skipped: no window can hold it.
            const auto wanted = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

            for (unsigned long i = 0; wanted != None && i < property.numItems; ++i)
                if (atoms[i] == wanted)
                    return true;
        }

        return false;
    }
}

bool X11WindowState::isMaximised (juce::Component& window)
{
    // Either axis counts, so a window maximised only vertically is reported as maximised.
    return hasAnyState (window, { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" });
}

bool X11WindowState::isFullScreen (juce::Component& window)
{
    return hasAnyState (window, { "_NET_WM_STATE_FULLSCREEN" });
}

bool X11WindowState::isMaximisedOrFullScreen (juce::Component& window)
{
    return hasAnyState (window, { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                  "_NET_WM_STATE_FULLSCREEN" });
}

bool X11WindowState::catchUpWithServer (juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();

    if (windowSystem == nullptr || peer == nullptr)
        return false;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const X11RoundTrip roundTrip;
    // The X window's geometry asked for directly, in physical pixels, set against the peer's own
    // bounds converted to physical.
    const auto onServer = windowSystem->getWindowBounds ((::Window) peer->getNativeHandle(), 0);
    const auto heard = displays.logicalToPhysical (peer->getBounds());

    // Scaling back and forth may round a pixel or two either way.
    constexpr int tolerance = 2;

    // Only width and height are compared, so a move alone returns false. Example: 1002 on the
    // server against 1000 heard is within tolerance and changes nothing.
    if (std::abs (onServer.getWidth() - heard.getWidth()) <= tolerance
        && std::abs (onServer.getHeight() - heard.getHeight()) <= tolerance)
        return false;

    // Takes the server's size and position; true tells the caller the peer was updated.
    peer->setBounds (displays.physicalToLogical (onServer), false);
    return true;
}

void X11WindowState::setBounds (juce::Component& window, juce::Rectangle<int> bounds)
{
    // Under JUCE 8 the peer's bounds, read after this call, are also converted to physical pixels
    // and written to the X window.
    window.setBounds (bounds);

   #if JUCE_MAJOR_VERSION >= 8
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();

    if (windowSystem != nullptr && peer != nullptr)
        windowSystem->setBounds ((::Window) peer->getNativeHandle(),
                                 juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds()), false);
   #endif
}

