// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11SizeHints.h"

#include "window/X11RoundTrip.h"

namespace
{
    using SetHints = juce::X11Symbols::XSetWMNormalHints;

    // JUCE's own XSetWMNormalHints, saved by keepConstrained before the hook replaces it; every
    // write through the hook ends in it.
    SetHints jucesOwnWriter = nullptr;

    // The ratio travels as a fraction of two integers.
    constexpr int aspectDenominator = 10000;

    // Searches the peers from the last to the first for the one whose native handle is `window`;
    // null when the window is not one of this process's peers.
    juce::ComponentPeer* findPeer (::Window window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                if (peer->getNativeHandle() == reinterpret_cast<void*> (window))
                    return peer;

        return nullptr;
    }

    void addConstraints (XSizeHints& hints, juce::ComponentPeer& peer)
    {
        const auto* constrainer = peer.getConstrainer();

        // Hints stay as JUCE wrote them for a window without a constrainer, without a fixed ratio,
        // or that is not resizable.
        if (constrainer == nullptr || constrainer->getFixedAspectRatio() <= 0.0
            || (peer.getStyleFlags() & juce::ComponentPeer::windowIsResizable) == 0)
            return;

        // Example: a square's ratio 1.0 gives 10000/10000; equal minimum and maximum pin the ratio
        // exactly.
        const auto numerator = juce::roundToInt (constrainer->getFixedAspectRatio() * aspectDenominator);
        hints.min_aspect = { numerator, aspectDenominator };
        hints.max_aspect = { numerator, aspectDenominator };
        hints.flags |= PAspect;

        // The constrainer's minimum is logical: a minimum of 500 under platform scale 1.5 and
        // global scale 1 becomes 750 physical pixels.
        const auto scale = peer.getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();
        // Kept at 1 or more even for a zero minimum.
        hints.min_width  = juce::jmax (1, juce::roundToInt (constrainer->getMinimumWidth()  * scale));
        hints.min_height = juce::jmax (1, juce::roundToInt (constrainer->getMinimumHeight() * scale));
        hints.flags |= PMinSize;
    }

    void writeConstrainedHints (::Display* display, ::Window window, XSizeHints* hints)
    {
        if (hints != nullptr)
        {
            if (auto* peer = findPeer (window))
            {
                // A copy, so the caller's struct is left as JUCE filled it.
                auto constrained = *hints;
                addConstraints (constrained, *peer);
                jucesOwnWriter (display, window, &constrained);
                return;
            }
        }

        // Null hints and windows not among the peers go through unchanged.
        jucesOwnWriter (display, window, hints);
    }
}

void X11SizeHints::keepConstrained (juce::Component& window)
{
    auto* x11 = juce::X11Symbols::getInstance();

    // Installed once; checking first keeps the saved writer from becoming the hook itself, which
    // would then call itself forever.
    if (x11->xSetWMNormalHints != &writeConstrainedHints)
    {
        jucesOwnWriter = x11->xSetWMNormalHints;
        x11->xSetWMNormalHints = &writeConstrainedHints;
    }

    // Has JUCE write the window's hints now, which passes through the hook.
    if (auto* peer = window.getPeer())
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            windowSystem->updateConstraints ((::Window) peer->getNativeHandle());
}

X11SizeHints::Reading X11SizeHints::read (juce::Component& window)
{
    Reading reading;
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr)
        return reading;

    // On the wire the hints are 18 cardinals: flags, x, y, width, height, minimum width and
    // height, maximum width and height, increments, minimum and maximum aspect, base, gravity.
    enum { flags = 0, minWidth = 5, minHeight = 6, minAspectX = 11, minAspectY = 12, count = 18 };

    const X11RoundTrip roundTrip;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty property (windowSystem->getDisplay(),
                                                               (::Window) peer->getNativeHandle(),
                                                               XA_WM_NORMAL_HINTS, 0, count, false,
                                                               XA_WM_SIZE_HINTS);

    // Needs items up to minAspectY, 13 of the 18, to read every field below.
    if (! property.success || property.data == nullptr || property.actualFormat != 32
        || property.numItems < (unsigned long) minAspectY + 1)
        return reading;

    const auto* values = reinterpret_cast<const long*> (property.data);

    // Fields whose flag is unset stay at 0 in the reading.
    if ((values[flags] & PMinSize) != 0)
    {
        reading.minimumWidth = (int) values[minWidth];
        reading.minimumHeight = (int) values[minHeight];
    }

    if ((values[flags] & PAspect) != 0)
    {
        reading.hasAspect = true;
        reading.aspectNumerator = (int) values[minAspectX];
        reading.aspectDenominator = (int) values[minAspectY];
    }

    return reading;
}
