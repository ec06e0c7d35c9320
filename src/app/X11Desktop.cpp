// JUCE declares its X11 helpers only for files that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/X11Desktop.h"

namespace
{
    // The database of a real desktop is a few kilobytes; read no more than this of it.
    constexpr long resourceDatabaseLimitBytes = 64 * 1024;

    template <typename Reader>
    auto readRootProperty (const char* name, long lengthIn32BitUnits, Atom type, Reader&& reader)
        -> decltype (reader (std::declval<const juce::XWindowSystemUtilities::GetXProperty&>()))
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return {};

        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (atom == None)
            return {};

        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        const juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, 0,
                                                                   lengthIn32BitUnits, false, type);

        if (! property.success || property.data == nullptr || property.actualType != type)
            return {};

        return reader (property);
    }
}

juce::String X11Desktop::getResourceDatabase()
{
    return readRootProperty ("RESOURCE_MANAGER", resourceDatabaseLimitBytes / 4, XA_STRING,
                             [] (const auto& property) -> juce::String
                             {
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
                                 if (property.actualFormat != 32 || property.numItems < 4)
                                     return std::nullopt;

                                 // Xlib hands 32-bit items over as longs.
                                 const auto* values = reinterpret_cast<const long*> (property.data);
                                 const juce::Rectangle<int> area ((int) values[0], (int) values[1],
                                                                  (int) values[2], (int) values[3]);

                                 if (area.isEmpty())
                                     return std::nullopt;

                                 return area;
                             });
}

juce::Rectangle<int> X11Desktop::getUsableArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();

    if (main == nullptr)
        return {};

    const auto work = getWorkArea();

    if (! work.has_value())
        return main->userArea;

    // The work area spans every monitor; the window opens on the main one.
    const auto within = main->totalArea.getIntersection (displays.physicalToLogical (*work));

    return within.isEmpty() ? main->userArea : within;
}
