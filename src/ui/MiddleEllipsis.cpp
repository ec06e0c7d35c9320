/*
 * Shortens a line by cutting the middle out of its longest word that holds a '/', trying ever
 * shorter cuts until the joined line fits the width.
 */
#include "ui/MiddleEllipsis.h"

namespace MiddleEllipsis
{
    juce::String fitPath (const juce::String& text, const juce::Font& font, float width)
    {
        if (font.getStringWidthFloat (text) <= width)
            return text;

        // Splits on blanks only, so a path that holds a blank counts as several words.
        auto words = juce::StringArray::fromTokens (text, " ", {});
        int longest = -1;

        for (int i = 0; i < words.size(); ++i)
            if (words[i].containsChar ('/') && (longest < 0 || words[i].length() > words[longest].length()))
                longest = i;

        if (longest < 0)
            return text;

        // The end of a path says most (the file's own name): it keeps two thirds of what stays.
        const auto path = words[longest];
        const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        juce::String shortest = text;

        // Stops at two kept characters; if even that is too wide, the last and shortest attempt is
        // returned.
        for (int kept = path.length() - 1; kept >= 2; --kept)
        {
            // For kept 9, head is 3 and the tail 6, so two thirds come from the path's end.
            const auto head = kept / 3;
            words.set (longest, path.substring (0, head) + ellipsis + path.substring (path.length() - (kept - head)));
            shortest = words.joinIntoString (" ");

            if (font.getStringWidthFloat (shortest) <= width)
                break;
        }

        return shortest;
    }
}
