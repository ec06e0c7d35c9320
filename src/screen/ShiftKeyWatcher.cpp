// The X declarations are needed to ask the server for the keyboard state; JUCE's own
// "realtime" modifiers refresh only the mouse buttons on this platform.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "screen/ShiftKeyWatcher.h"

#include "window/X11RoundTrip.h"

ShiftKeyWatcher::ShiftKeyWatcher (juce::Component& component, std::function<void (bool)> callback)
    : watched (component), onShiftState (std::move (callback))
{
    watched.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ShiftKeyWatcher::~ShiftKeyWatcher()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    watched.removeMouseListener (this);
}

void ShiftKeyWatcher::mouseEnter (const juce::MouseEvent& event)
{
    // The framework takes the keys of an enter event from the event itself.
    onShiftState (event.mods.isShiftDown());
}

void ShiftKeyWatcher::globalFocusChanged (juce::Component* focusedComponent)
{
    // Focus arrives without a key state of its own, so the server is asked.
    if (focusedComponent != nullptr && focusedComponent->getTopLevelComponent() == watched.getTopLevelComponent())
        onShiftState (isShiftDownNow());
}

bool ShiftKeyWatcher::isShiftDownNow()
{
    const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return juce::ModifierKeys::getCurrentModifiers().isShiftDown();

    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;

    const X11RoundTrip roundTrip;
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x->xQueryPointer (display, x->xRootWindow (display, x->xDefaultScreen (display)),
                          &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) == False)
        return juce::ModifierKeys::getCurrentModifiers().isShiftDown();

    return (mask & ShiftMask) != 0;
}
