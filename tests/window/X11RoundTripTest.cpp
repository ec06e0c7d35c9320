#include <gtest/gtest.h>

// The test speaks to the X server itself, as the window's helpers do.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "screen/ShiftKeyWatcher.h"
#include "window/X11Desktop.h"
#include "window/X11RoundTrip.h"
#include "window/X11SizeHints.h"
#include "window/X11WindowState.h"

#include "../screen/ScreenFixture.h"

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
        auto* x = juce::X11Symbols::getInstance();
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xbutton.x = event.xbutton.y = 60;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        return event;
    }

    /** A window on the display whose own first events are read. */
    struct ClickWindow
    {
        ClickWindow()
        {
            ignoreXErrors();
            window.setBounds (0, 0, 120, 120);
            window.addToDesktop (0);
            window.setVisible (true);

            display = juce::XWindowSystem::getInstance()->getDisplay();
            handle = (::Window) window.getPeer()->getNativeHandle();

            // Making the window took round trips of its own: read what they left.
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xSync (display, False);
            }
            // Until its first pictures are on the screen JUCE reads the socket as it paints.
            dispatchUntil ([] { X11RoundTrip::handOverQueuedEvents(); return false; }, 300);
        }

        ~ClickWindow()  { window.removeFromDesktop(); }

        /** A click sent to the window and left on the socket, unread. */
        void sendClick()
        {
            auto* x = juce::X11Symbols::getInstance();
            const juce::XWindowSystemUtilities::ScopedXLock lock;

            for (auto type : { ButtonPress, ButtonRelease })
            {
                auto event = buttonEvent (display, handle, type);
                x->xSendEvent (display, handle, False, NoEventMask, &event);
            }

            x->xFlush (display);
        }

        bool clickArrives()
        {
            return dispatchUntil ([this] { return window.releases == 1; }, 2000) && window.presses == 1;
        }

        ClickCounter window;
        ::Display* display = nullptr;
        ::Window handle = 0;
    };
}

// Each helper that asks the X server something leaves no event behind in Xlib's queue: a click
// that arrived during its round trip reaches the window with no other event to carry it.
TEST (X11RoundTrip, EveryHelpersRoundTripHandsTheEventsItReadToTheWindow)
{
    DisplayPointerLock pointerLock;

    const std::vector<std::pair<const char*, std::function<void (juce::Component&)>>> roundTrips {
        { "window state",       [] (juce::Component& w) { X11WindowState::isMaximised (w); } },
        { "window geometry",    [] (juce::Component& w) { X11WindowState::catchUpWithServer (w); } },
        { "size hints",         [] (juce::Component& w) { X11SizeHints::read (w); } },
        { "work area",          [] (juce::Component&)   { X11Desktop::getWorkArea(); } },
        { "resource database",  [] (juce::Component&)   { X11Desktop::getResourceDatabase(); } },
        { "monitors",           [] (juce::Component&)   { X11Desktop::getMonitors(); } },
        { "keyboard state",     [] (juce::Component&)   { ShiftKeyWatcher::isShiftDownNow(); } },
    };

    for (const auto& [what, roundTrip] : roundTrips)
    {
        SCOPED_TRACE (what);
        ClickWindow clicks;
        clicks.sendClick();

        // The server answers after the click it already holds: the answer brings the click
        // into Xlib's queue, where the socket no longer shows it.
        roundTrip (clicks.window);

        EXPECT_TRUE (clicks.clickArrives());
    }
}
