/*
 * Checks the change log's markdown parser in two layers: parseMarkdown, which turns lines into
 * typed blocks, and appendInlineRuns, which turns asterisk emphasis into font runs of an
 * attributed string. Each layer is driven by a table of named cases in a value-parameterized
 * suite. A helper flattens each result into one string, so a failing case shows the whole output
 * at once. Plain tests also cover the embedded CHANGELOG resource, the colour of appended runs and
 * trimRight.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "panels/MarkdownParser.h"
#include "ui/Fonts.h"

#include <ostream>

namespace
{
    using Type = MarkdownParser::Block::Type;

    // Blocks as one readable line each, so a failing case shows the whole result.
    std::string describe (const std::vector<MarkdownParser::Block>& blocks)
    {
        // The cast uses the enum's integer values as indices, so this order must match the order
        // of Block::Type's enumerators.
        static const char* const names[] { "H1", "H2", "H3", "Paragraph", "Bullet", "Blank" };
        std::string result;

        // Each block becomes its type name and its text in brackets, joined with no separator, so
        // a Blank block reads "Blank[]".
        for (const auto& block : blocks)
            result += std::string (names[(int) block.type]) + "[" + block.text.toStdString() + "]";

        return result;
    }

    std::vector<MarkdownParser::Block> parse (const juce::String& markdown)
    {
        return MarkdownParser::parseMarkdown (markdown);
    }

    // One row of the block table: name becomes the test's suffix, and expected is the string
    // describe() must produce.
    struct BlockCase
    {
        const char* name;
        const char* markdown;
        const char* expected;
    };

    // Printing only the name keeps gtest messages short; without this, gtest would dump the
    // struct's raw bytes.
    std::ostream& operator<< (std::ostream& out, const BlockCase& c) { return out << c.name; }

    class ParseMarkdown : public testing::TestWithParam<BlockCase> {};
}

// The resource's first line is its title and is dropped, so the result starts at the version
// heading; the final Blank matches what the trailingEmptyLines case gives for a closing line
// break.
TEST (ChangelogParser, EmbeddedChangeLogGivesHeadingBulletAndBlanks)
{
    const auto markdown = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    EXPECT_EQ (describe (parse (markdown)), "H2[v1.0.0]Blank[]Bullet[Initial public version.]Blank[]");
}

TEST_P (ParseMarkdown, GivesTheExpectedBlocks)
{
    EXPECT_EQ (describe (parse (GetParam().markdown)), GetParam().expected);
}

// The first non-empty line of every input is the document's title and is dropped.
INSTANTIATE_TEST_SUITE_P (Changelog, ParseMarkdown, testing::Values (
    BlockCase { "empty",                 "",                                  "" },
    BlockCase { "titleOnly",             "\n\n# Title\n\n\n",                 "" },
    BlockCase { "bulletAsTitle",         "- item\n- next",                    "Bullet[next]" },
    BlockCase { "allMarkers",            "T\n# a\n## b\n### c\n- d\n* e\nf",  "H1[a]H2[b]H3[c]Bullet[d]Bullet[e]Paragraph[f]" },
    BlockCase { "spacesAfterHashesKept", "T\n##   Notes",                     "H2[  Notes]" },
    BlockCase { "fourHashesIsText",      "T\n#### Deep",                      "Paragraph[#### Deep]" },
    BlockCase { "indentedBullet",        "T\n   * item",                      "Bullet[item]" },
    BlockCase { "markerWithoutSpace",    "T\n#Title\n-item\n---",             "Paragraph[#Title]Paragraph[-item]Paragraph[---]" },
    BlockCase { "linesNotJoined",        "T\nfirst\nsecond",                  "Paragraph[first]Paragraph[second]" },
    BlockCase { "emptyLinesCollapse",    "T\na\n\n\n\nb",                     "Paragraph[a]Blank[]Paragraph[b]" },
    BlockCase { "blankLinesOfSpaces",    "T\na\n \t \n\t\nb",                 "Paragraph[a]Blank[]Paragraph[b]" },
    BlockCase { "nothingBeforeFirst",    "T\n\n\na",                          "Paragraph[a]" },
    BlockCase { "trailingEmptyLines",    "T\na\n\n\n",                        "Paragraph[a]Blank[]" },
    BlockCase { "crlfAndLoneCr",         "T\r\na\r\rb\r\n",                   "Paragraph[a]Blank[]Paragraph[b]Blank[]" },
    BlockCase { "trailingSpaceTrimmed",  "T\n-  item  \t",                    "Bullet[ item]" },
    BlockCase { "underscoresLiteral",    "T\n_a_ __b__",                      "Paragraph[_a_ __b__]" }
), [] (const testing::TestParamInfo<BlockCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    // Runs as "R[..]", "B[..]" and "I[..]" for the regular, bold and italic fonts. The
    // attributed string merges neighbouring runs of the same font, so two italic runs in a row
    // read as one.
    std::string describeRuns (const juce::AttributedString& text)
    {
        std::string result;

        for (int i = 0; i < text.getNumAttributes(); ++i)
        {
            const auto& attribute = text.getAttribute (i);
            // Bold is tested first, so a font that is both bold and italic is reported as B.
            const auto style = attribute.font.isBold() ? "B" : attribute.font.isItalic() ? "I" : "R";
            // The attribute's range indexes characters of the whole text, so substring yields
            // exactly that run's characters.
            result += style + ("[" + text.getText().substring (attribute.range.getStart(), attribute.range.getEnd()).toStdString() + "]");
        }

        return result;
    }

    // One row of the run table, read the same way as BlockCase.
    struct RunCase
    {
        const char* name;
        const char* text;
        const char* expected;
    };

    std::ostream& operator<< (std::ostream& out, const RunCase& c) { return out << c.name; }

    class AppendInlineRuns : public testing::TestWithParam<RunCase> {};
}

// Only the three fonts are told apart in the result; the colour passed here is checked by the next
// plain test.
TEST_P (AppendInlineRuns, ResolvesEmphasisIntoRuns)
{
    const auto regular = Fonts::make (10.0f), bold = Fonts::make (10.0f, juce::Font::bold),
               italic = Fonts::make (10.0f, juce::Font::italic);
    juce::AttributedString target;

    MarkdownParser::appendInlineRuns (target, GetParam().text, regular, bold, italic, juce::Colours::red);

    EXPECT_EQ (describeRuns (target), GetParam().expected);
}

// Worked cases: "**a*" has no closing double, so it falls back to a plain "*" followed by an
// italic "a"; "***a***" pairs the outer doubles as bold around "*a" and leaves one star plain; "2
// * 3 * 4" shows that spaces next to a star do not stop it from opening italic.
INSTANTIATE_TEST_SUITE_P (Changelog, AppendInlineRuns, testing::Values (
    RunCase { "plain",               "plain text",   "R[plain text]" },
    RunCase { "boldInside",          "a **b** c",    "R[a ]B[b]R[ c]" },
    RunCase { "italicOnly",          "*x*",          "I[x]" },
    RunCase { "emptyBoldPair",       "**",           "R[**]" },
    RunCase { "emptyDoublePairs",    "****",         "R[****]" },
    RunCase { "unclosedBold",        "**a",          "R[**a]" },
    RunCase { "unclosedBoldItalic",  "**a*",         "R[*]I[a]" },
    RunCase { "italicEndsAtBold",    "*a**b*",       "I[ab]" },
    RunCase { "noNesting",           "**a *b* c**",  "B[a *b* c]" },
    RunCase { "tripleStars",         "***a***",      "B[*a]R[*]" },
    RunCase { "spacedAsterisks",     "2 * 3 * 4",    "R[2 ]I[ 3 ]R[ 4]" },
    RunCase { "underscoresLiteral",  "_a_",          "R[_a_]" }
), [] (const testing::TestParamInfo<RunCase>& testInfo) { return std::string (testInfo.param.name); });

// Text already in the target keeps its own colour, and every appended run takes the colour passed
// in. "kept " in blue, then "a ", "b", " " and "c" in red, make five attributes, because runs of a
// different colour never merge.
TEST (ChangelogParser, AppendInlineRunsExtendsTheTargetInOneColour)
{
    const auto regular = Fonts::make (10.0f), bold = Fonts::make (10.0f, juce::Font::bold),
               italic = Fonts::make (10.0f, juce::Font::italic);
    juce::AttributedString target;
    target.append ("kept ", juce::Colours::blue);

    MarkdownParser::appendInlineRuns (target, "a *b* **c**", regular, bold, italic, juce::Colours::red);

    EXPECT_EQ (target.getText(), "kept a b c");
    // ASSERT stops the test before the loop reads attributes that might not exist.
    ASSERT_EQ (target.getNumAttributes(), 5);
    EXPECT_EQ (target.getAttribute (0).colour, juce::Colours::blue);

    for (int i = 1; i < target.getNumAttributes(); ++i)
        EXPECT_EQ (target.getAttribute (i).colour, juce::Colours::red) << "run " << i;
}

// Tabs and a carriage return count as trailing whitespace, and leading spaces survive. A string of
// only whitespace becomes empty.
TEST (ChangelogParser, TrimRightRemovesOnlyTrailingWhitespace)
{
    EXPECT_EQ (MarkdownParser::trimRight ("  a b \t \r"), "  a b");
    EXPECT_EQ (MarkdownParser::trimRight (" \t "), "");
}
