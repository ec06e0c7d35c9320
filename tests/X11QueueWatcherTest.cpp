#include <gtest/gtest.h>

// The test speaks to the X server itself, as the watcher does.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11QueueWatcher.h"

#include "ScreenFixture.h"

namespace
{
    struct ClickCounter final : public juce::Component
    {
        int presses = 0, releases = 0;

        void mouseDown (const juce::MouseEvent&) override   { ++presses; }
        void mouseUp (const juce::MouseEvent&) override     { ++releases; }
    };

    /** Dispatches messages until the condition holds or the time is up. */
    bool dispatchUntil (std::function<bool()> condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }

        return condition();
    }

    XEvent buttonEvent (::Display* display, ::Window window, int type)
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = juce::X11Symbols::getInstance()->xRootWindow (display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
        event.xbutton.x = event.xbutton.y = 60;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        return event;
    }
}

// A click whose events a round trip moved into Xlib's queue arrives once the watcher looks,
// with no other event to carry it.
TEST (X11QueueWatcher, BringsEventsWaitingInXlibsQueueToTheWindow)
{
    DisplayPointerLock pointerLock;
    ignoreXErrors();

    ClickCounter window;
    window.setBounds (0, 0, 120, 120);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    const auto handle = (::Window) window.getPeer()->getNativeHandle();
    auto* x = juce::X11Symbols::getInstance();

    // The window is on the server and its own first events are read.
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSync (display, False);
    }
    dispatchUntil ([] { return false; }, 300);

    X11QueueWatcher watcher;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        for (auto type : { ButtonPress, ButtonRelease })
        {
            auto event = buttonEvent (display, handle, type);
            x->xSendEvent (display, handle, False, NoEventMask, &event);
        }

        // The round trip reads the click off the socket into Xlib's queue.
        x->xSync (display, False);
        ASSERT_GT (x->xEventsQueued (display, QueuedAlready), 0);
    }

    EXPECT_TRUE (watcher.check());
    EXPECT_EQ (watcher.getWakeUpsSent(), 1);
    EXPECT_TRUE (dispatchUntil ([&] { return window.releases == 1; }, 2000));
    EXPECT_EQ (window.presses, 1);

    // With the queue read there is nothing to wake.
    EXPECT_FALSE (watcher.check());

    window.removeFromDesktop();
}
