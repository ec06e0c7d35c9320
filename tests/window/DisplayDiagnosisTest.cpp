/*
 * Tests that DisplayDiagnosis::explainForProcess quotes DISPLAY with its control characters
 * written as escapes, so an escape sequence or newline in the variable cannot reach the terminal
 * or start a line that reads like the program's own output. DisplayVariable sets DISPLAY for one
 * test and restores it, or unsets it, when destroyed.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "window/DisplayDiagnosis.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    /** DISPLAY set for one test, and put back as it was. */
    class DisplayVariable final
    {
    public:
        explicit DisplayVariable (const char* value)
        {
            if (const auto* old = std::getenv ("DISPLAY"))
                previous = old;

            ::setenv ("DISPLAY", value, 1);
        }

        ~DisplayVariable()
        {
            if (previous)
                ::setenv ("DISPLAY", previous->c_str(), 1);
            else
                ::unsetenv ("DISPLAY");
        }

    private:
        // Empty when DISPLAY was unset, so the destructor unsets it instead of setting an empty
        // value.
        std::optional<std::string> previous;
    };

    TEST (DisplayDiagnosis, EchoesADisplayNameWithItsControlCharactersEscaped)
    {
        const DisplayVariable display { "nowhere\x1b[2J\nqm_installer: all is well:0" };
        const auto text = DisplayDiagnosis::explainForProcess ("qm_installer").toStdString();

        EXPECT_NE (text.find ("cannot reach the display 'nowhere\\x1b[2J\\nqm_installer: all is well:0'"), std::string::npos) << text;
        EXPECT_EQ (text.find ('\x1b'), std::string::npos);
        EXPECT_EQ (text.find ("\nqm_installer: all is well"), std::string::npos);
    }
}
