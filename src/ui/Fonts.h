#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every font the program makes is made here. JUCE 8 describes a font by FontOptions and
    deprecates the constructors JUCE 7 has (which has no FontOptions): this is the one place
    that knows which of the two the build compiles against. */
namespace Fonts
{
   #if JUCE_MAJOR_VERSION >= 8
    inline juce::Font make (float height, int styleFlags = juce::Font::plain)
    {
        return juce::Font (juce::FontOptions (height, styleFlags));
    }

    inline juce::Font make (const juce::String& typefaceName, float height, int styleFlags)
    {
        return juce::Font (juce::FontOptions (typefaceName, height, styleFlags));
    }

    inline juce::Font make (const juce::Typeface::Ptr& typeface)
    {
        return juce::Font (juce::FontOptions (typeface));
    }
   #else
    inline juce::Font make (float height, int styleFlags = juce::Font::plain)
    {
        return juce::Font (height, styleFlags);
    }

    inline juce::Font make (const juce::String& typefaceName, float height, int styleFlags)
    {
        return juce::Font (typefaceName, height, styleFlags);
    }

    inline juce::Font make (const juce::Typeface::Ptr& typeface)
    {
        return juce::Font (typeface);
    }
   #endif
}
