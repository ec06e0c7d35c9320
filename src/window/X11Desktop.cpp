// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/X11Desktop.h"

#include "window/X11RoundTrip.h"

#include <cmath>

namespace
{
    // The database of a real desktop is a few kilobytes; read no more than this of it.
    constexpr long resourceDatabaseLimitBytes = 64 * 1024;

    // Reads a property of the default screen's root window and passes it to `reader` only when the
    // read succeeded with data of the requested type; every other outcome, no display or no atom
    // included, gives the reader's value-initialised return type, so an empty string or nullopt.
    template <typename Reader>
    auto readRootProperty (const char* name, long lengthIn32BitUnits, Atom type, Reader&& reader)
        -> decltype (reader (std::declval<const juce::XWindowSystemUtilities::GetXProperty&>()))
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return {};

        // Declared before the lock so that it is destroyed after it, and looks at Xlib's queue
        // only once the lock is released.
        const X11RoundTrip roundTrip;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only looks the atom up: when no client ever interned the name, no root window can carry
        // the property, so the read is skipped.
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (atom == None)
            return {};

        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        // From offset 0, at most `lengthIn32BitUnits` 32-bit units, without deleting the property.
        const juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, 0,
                                                                   lengthIn32BitUnits, false, type);

        if (! property.success || property.data == nullptr || property.actualType != type)
            return {};

        return reader (property);
    }
}

juce::String X11Desktop::getResourceDatabase()
{
    // The limit is given in 32-bit units: 65536 bytes / 4 = 16384 units.
    return readRootProperty ("RESOURCE_MANAGER", resourceDatabaseLimitBytes / 4, XA_STRING,
                             [] (const auto& property) -> juce::String
                             {
                                 // A string must come in 8-bit items, so that numItems counts
                                 // bytes.
                                 if (property.actualFormat != 8)
                                     return {};

                                 return juce::String::fromUTF8 (reinterpret_cast<const char*> (property.data),
                                                                (int) property.numItems);
                             });
}

std::optional<juce::Rectangle<int>> X11Desktop::getWorkArea()
{
    // Four cardinals per virtual desktop; they are the same on every desktop in practice.
    return readRootProperty ("_NET_WORKAREA", 4, XA_CARDINAL,
                             [] (const auto& property) -> std::optional<juce::Rectangle<int>>
                             {
                                 // Needs at least the first desktop's four values: x, y, width,
                                 // height.
                                 if (property.actualFormat != 32 || property.numItems < 4)
                                     return std::nullopt;

                                 // Xlib hands 32-bit items over as longs.
                                 const auto* values = reinterpret_cast<const long*> (property.data);
                                 const juce::Rectangle<int> area ((int) values[0], (int) values[1],
                                                                  (int) values[2], (int) values[3]);

                                 // A zero width or height gives no work area, and usablePartOf
                                 // then keeps the whole monitor.
                                 if (area.isEmpty())
                                     return std::nullopt;

                                 return area;
                             });
}

std::vector<juce::Rectangle<int>> X11Desktop::getMonitors()
{
    std::vector<juce::Rectangle<int>> monitors;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return monitors;

    auto* x11 = juce::X11Symbols::getInstance();
    // Before the lock, as in readRootProperty, so that the queue is checked after unlocking.
    const X11RoundTrip roundTrip;
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // Without Xinerama the list stays empty and logicalMonitors falls back to JUCE's displays.
    if (! x11->xineramaIsActive (display))
        return monitors;

    int count = 0;

    if (auto* screens = x11->xineramaQueryScreens (display, &count))
    {
        // Screens with no width or height are skipped rather than listed as empty monitors.
        for (int i = 0; i < count; ++i)
            if (screens[i].width > 0 && screens[i].height > 0)
                monitors.emplace_back (screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height);

        // The array Xinerama allocated is freed here, after its rectangles were copied out.
        x11->xFree (screens);
    }

    return monitors;
}

juce::Rectangle<int> X11Desktop::getScreenArea()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return {};

    auto* x11 = juce::X11Symbols::getInstance();
    const auto screen = x11->xDefaultScreen (display);
    return { 0, 0, x11->xDisplayWidth (display, screen), x11->xDisplayHeight (display, screen) };
}

namespace
{
    /** A rectangle of physical pixels in the coordinates of top-level components: JUCE's
        conversion gives those of their windows, which the global scale factor still divides. */
    juce::Rectangle<int> toLogical (juce::Rectangle<int> physical)
    {
        const auto peerArea = juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
        // Example: a rectangle JUCE maps to 0,0 with size 1001x1001, under a global scale of 1.5,
        // becomes 0,0 with size 667.33x667.33, which the rounding below turns into 0,0,667,667.
        const auto area = peerArea.toFloat() / juce::Desktop::getInstance().getGlobalScaleFactor();

        // The whole pixels inside it, so that nothing placed there reaches past the monitor.
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                         (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()));
    }

    /** Every monitor in logical coordinates, the main one first; JUCE's displays where the X
        server lists no monitors of its own. */
    std::vector<juce::Rectangle<int>> logicalMonitors()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        std::vector<juce::Rectangle<int>> monitors;

        for (const auto& monitor : X11Desktop::getMonitors())
            monitors.push_back (toLogical (monitor));

        // JUCE's display areas are already logical, so they skip toLogical.
        if (monitors.empty())
            for (const auto& display : displays.displays)
                monitors.push_back (display.totalArea);

        return monitors;
    }

    juce::Rectangle<int> usablePartOf (juce::Rectangle<int> monitor)
    {
        const auto work = X11Desktop::getWorkArea();

        if (! work.has_value())
            return monitor;

        // The work area spans every monitor, less the panels and docks.
        const auto within = monitor.getIntersection (toLogical (*work));
        // A work area that misses this monitor entirely leaves the whole monitor usable.
        return within.isEmpty() ? monitor : within;
    }

    int distanceSquared (juce::Rectangle<int> monitor, juce::Point<int> point)
    {
        const auto nearest = monitor.getConstrainedPoint (point);
        // Zero for any point inside the monitor, so the distance only tells apart monitors that
        // hold none of the area.
        return (int) nearest.getDistanceSquaredFrom (point);
    }
}

juce::Rectangle<int> X11Desktop::getUsableAreaAt (juce::Point<int> point)
{
    // A 1x1 area, so the monitor holding the point wins by overlap and the nearest one otherwise.
    return getUsableAreaFor ({ point.x, point.y, 1, 1 });
}

juce::Rectangle<int> X11Desktop::getUsableAreaFor (juce::Rectangle<int> area)
{
    const auto monitor = chooseMonitor (logicalMonitors(), area);
    // With no monitors at all the empty rectangle is returned without reading the work area.
    return monitor.isEmpty() ? monitor : usablePartOf (monitor);
}

juce::Rectangle<int> X11Desktop::chooseMonitor (const std::vector<juce::Rectangle<int>>& monitors,
                                                juce::Rectangle<int> area)
{
    const auto overlap = [area] (juce::Rectangle<int> monitor)
    {
        const auto shared = monitor.getIntersection (area);
        // Multiplied in long long so that a large monitor's area does not overflow int.
        return (long long) shared.getWidth() * shared.getHeight();
    };

    const auto centre = area.getCentre();
    const juce::Rectangle<int>* chosen = nullptr;

    // A later monitor replaces the chosen one only on strictly more overlap, or equal overlap with
    // a nearer centre, so the first wins a full tie. Example: an area with 300 pixels of its width
    // on the left monitor and 100 on the right keeps the left one.
    for (const auto& monitor : monitors)
        if (chosen == nullptr || overlap (monitor) > overlap (*chosen)
            || (overlap (monitor) == overlap (*chosen) && distanceSquared (monitor, centre) < distanceSquared (*chosen, centre)))
            chosen = &monitor;

    return chosen != nullptr ? *chosen : juce::Rectangle<int>();
}
