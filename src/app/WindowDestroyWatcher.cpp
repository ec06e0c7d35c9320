// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowDestroyWatcher.h"

WindowDestroyWatcher::WindowDestroyWatcher (juce::Component& window, std::function<void()> callback)
    : juce::ComponentMovementWatcher (&window), component (window), onDestroyed (std::move (callback))
{
    auto* x = juce::X11Symbols::getInstance();
    display = x->xOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    socket = x->xConnectionNumber (display);
    juce::LinuxEventLoop::registerFdCallback (socket, [this] (int) { readEvents(); });
    watchCurrentWindow();
}

WindowDestroyWatcher::~WindowDestroyWatcher()
{
    if (display == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (socket);
    juce::X11Symbols::getInstance()->xCloseDisplay (display);
}

void WindowDestroyWatcher::componentPeerChanged()
{
    watchCurrentWindow();
}

void WindowDestroyWatcher::watchCurrentWindow()
{
    auto* peer = component.getPeer();
    const auto window = peer != nullptr ? (unsigned long) (::Window) peer->getNativeHandle() : 0ul;

    if (display == nullptr || window == 0 || window == watched)
        return;

    // Another client may ask for a window's structure events beside the one that made it.
    auto* x = juce::X11Symbols::getInstance();
    x->xSelectInput (display, (::Window) window, StructureNotifyMask);
    x->xFlush (display);
    watched = window;
}

void WindowDestroyWatcher::readEvents()
{
    auto* x = juce::X11Symbols::getInstance();
    bool destroyed = false;

    while (x->xPending (display) > 0)
    {
        XEvent event {};
        x->xNextEvent (display, &event);

        if (event.type != DestroyNotify)
            continue;

        // The framework's own replacements and its last window at exit are no one else's doing.
        auto* peer = component.getPeer();
        const auto current = peer != nullptr ? (unsigned long) (::Window) peer->getNativeHandle() : 0ul;

        if (event.xdestroywindow.window == (::Window) watched && current == watched)
            destroyed = true;
    }

    if (destroyed && ! std::exchange (reported, true))
        onDestroyed();
}
