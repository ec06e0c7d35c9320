/*
 * Checks how InstallStatus turns an installed bundle into a state and a label, and how it finds
 * the version in a VST3 module information file. The fixture gives each test a scratch folder with
 * a bundle path inside it. writeModuleInfo places JSON where read and readModuleVersion look for
 * it. Most tests build variants of that file on disk, while the byte-level tests feed
 * parseModuleVersion raw buffers to probe encoding, nesting and number limits. A bundle whose
 * version cannot be read is expected to count as installed, never as outdated.
 */
#include <gtest/gtest.h>

#include "install/InstallStatus.h"
#include "TemporaryFolder.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class InstallStatusTest : public ::testing::Test
    {
    protected:
        // gtest builds a new fixture for every test, so each test gets its own folder object.
        // bundle stays only a path until a test creates it.
        TemporaryFolder temp { "qm_status_test" };
        juce::File bundle = temp.folder.getChildFile ("QM-505.vst3");

        // Creates Contents/Resources first so the write succeeds on a bare or missing bundle.
        // ASSERT_TRUE inside a void helper ends only this helper, not the test that called it.
        void writeModuleInfo (const juce::String& json) const
        {
            const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (json));
        }
    };

    // One row of the table: the file's text, the version the product now ships, and the state and
    // label that read is expected to give.
    struct VersionCase
    {
        const char* moduleInfo;      // null: the bundle has no module information file
        const char* productVersion;
        InstallStatus::State state;
        const char* text;
    };

    using S = InstallStatus::State;

    // Every moduleinfo.json the plug-in's build writes carries trailing commas.
    const VersionCase versionCases[] {
        { R"({ "Name": "QM-505", "Version": "1.0.0", })",  "1.0.0",  S::installed,   "v1.0.0 INSTALLED" },
        { R"({ "Version": "0.9.0", "Classes": [ 1, 2, ], })", "1.0.0", S::needsUpdate, "v0.9.0 NEEDS UPDATE" },
        { R"({ "Version": "2.0.0" })",                     "1.0.0",  S::installed,   "v2.0.0 INSTALLED" },
        { R"({ "Version": "1.0.9" })",                     "1.0.10", S::needsUpdate, "v1.0.9 NEEDS UPDATE" },
        { R"({ "Version": "1.0.10" })",                    "1.0.9",  S::installed,   "v1.0.10 INSTALLED" },
        { R"({ "Version": 1 })",                           "1.0.0",  S::needsUpdate, "v1 NEEDS UPDATE" },
        { R"({ "Version": 0.5 })",                         "1.0.0",  S::needsUpdate, "v0.5 NEEDS UPDATE" },
        { R"({ "Name": "QM-505" })",                       "1.0.0",  S::installed,   "INSTALLED" },
        { R"([ { "Version": "0.9.0" } ])",                 "1.0.0",  S::installed,   "INSTALLED" },
        { R"({ "Version": "0.9.0" )",                      "1.0.0",  S::installed,   "INSTALLED" },
        { "",                                              "1.0.0",  S::installed,   "INSTALLED" },
        { nullptr,                                         "1.0.0",  S::installed,   "INSTALLED" },
    };
}

TEST_F (InstallStatusTest, Vst3VersionDecidesBetweenInstalledAndNeedsUpdate)
{
    for (const auto& c : versionCases)
    {
        // Deleting and recreating the bundle keeps a file written by an earlier row from reaching
        // a later row, such as the last row, which expects no file at all.
        bundle.deleteRecursively();
        ASSERT_TRUE (bundle.createDirectory());

        if (c.moduleInfo != nullptr)
            writeModuleInfo (c.moduleInfo);

        // true asks read to consult the module information. The rows expect versions to compare
        // part by part as numbers, so 1.0.9 is older than 1.0.10 but 1.0.10 is not older than
        // 1.0.9, and a newer installed version still reads as INSTALLED. A numeric Version such as
        // 1 or 0.5 is labelled as written and counts as older than 1.0.0. Anything unreadable,
        // from a top-level array to a truncated object or an empty file, drops the version from
        // the label.
        const auto status = InstallStatus::read (bundle, true, c.productVersion);
        // The file's text goes into the failure message so a failing row can be told apart inside
        // the loop.
        EXPECT_EQ (status.getState(), c.state) << (c.moduleInfo != nullptr ? c.moduleInfo : "(no file)");
        EXPECT_EQ (status.getText(), juce::String (c.text)) << (c.moduleInfo != nullptr ? c.moduleInfo : "(no file)");
    }
}

// bundle is never created here, so read finds nothing at the path.
TEST_F (InstallStatusTest, MissingBundleIsNotInstalled)
{
    const auto status = InstallStatus::read (bundle, true, "1.0.0");
    EXPECT_EQ (status.getState(), S::notInstalled);
    EXPECT_EQ (status.getText(), juce::String ("NOT INSTALLED"));
}

TEST_F (InstallStatusTest, FormatsWithoutModuleInformationNeverNeedAnUpdate)
{
    // Even an old version file inside is not read for CLAP and LV2; a plain file counts too.
    writeModuleInfo (R"({ "Version": "0.1.0" })");
    // false turns off the module information lookup, so the 0.1.0 file, which would otherwise mark
    // the bundle as outdated, is ignored.
    EXPECT_EQ (InstallStatus::read (bundle, false, "1.0.0").getText(), juce::String ("INSTALLED"));

    const auto clapFile = temp.folder.getChildFile ("QM-505.clap");
    // A single regular file at the bundle's place, not a folder, still counts as installed.
    ASSERT_TRUE (clapFile.replaceWithText ("binary"));
    EXPECT_EQ (InstallStatus::read (clapFile, false, "1.0.0").getState(), S::installed);
}

TEST_F (InstallStatusTest, ModuleInformationIsReadOnlyFromARegularFileUpToTheCap)
{
    // A directory at the file's path yields an empty version rather than an error.
    bundle.getChildFile ("Contents/Resources/moduleinfo.json").createDirectory();
    EXPECT_EQ (InstallStatus::readModuleVersion (bundle), juce::String());

    // A file far larger than the plug-in's own still names the version.
    bundle.deleteRecursively();
    // About 300 KiB of padding comes before Version, so the check only passes if the file is read
    // past its start, up to the cap.
    writeModuleInfo (R"({ "Padding": ")" + juce::String::repeatedString ("x", 300 * 1024) + R"(", "Version": "0.9.0" })");
    EXPECT_EQ (InstallStatus::readModuleVersion (bundle), juce::String ("0.9.0"));
}

namespace
{
    /** A module information file of exactly `size` bytes that names version 0.9.0. */
    juce::String paddedModuleInfo (size_t size)
    {
        // head is 34 ASCII characters and tail is 3, so the filler is size minus 37. For example,
        // size 100 gives 63 x's. Because everything is ASCII, characters and bytes agree, and the
        // result is exactly size bytes.
        const juce::String head (R"({ "Version": "0.9.0", "Padding": ")"), tail ("\" }");
        return head + juce::String::repeatedString ("x", (int) size - head.length() - tail.length()) + tail;
    }
}

TEST_F (InstallStatusTest, AnythingButARegularFileOfAtMostOneMebibyteHasNoVersion)
{
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    const auto path = file.getFullPathName();
    // The target of the link-to-a-file row, kept outside the bundle.
    const auto target = temp.folder.getChildFile ("elsewhere.json");
    ASSERT_TRUE (target.replaceWithText (R"({ "Version": "0.9.0" })"));

    // Each row builds one kind of object at the module information path and names the version
    // expected from it. An empty version means none is found.
    const struct
    {
        const char* what;
        std::function<bool()> make;
        const char* version;
    } cases[] {
        { "at the cap",        [&] { return file.replaceWithText (paddedModuleInfo (InstallStatus::maxModuleInfoBytes)); }, "0.9.0" },
        { "one byte over",     [&] { return file.replaceWithText (paddedModuleInfo (InstallStatus::maxModuleInfoBytes + 1)); }, "" },
        { "link to a file",    [&] { return ::symlink (target.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0; }, "0.9.0" },
        // Would block the paint until a writer came, or never end.
        { "FIFO",              [&] { return ::mkfifo (path.toRawUTF8(), 0600) == 0; }, "" },
        { "link to /dev/zero", [&] { return ::symlink ("/dev/zero", path.toRawUTF8()) == 0; }, "" },
        { "dangling link",     [&] { return ::symlink ("/nonexistent/moduleinfo.json", path.toRawUTF8()) == 0; }, "" },
    };

    for (const auto& c : cases)
    {
        // Each row starts from an empty Resources folder because symlink and mkfifo fail when the
        // path already exists. The ASSERT_TRUE on make stops the test at the first row that could
        // not be built.
        bundle.deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.make()) << c.what;

        EXPECT_EQ (InstallStatus::readModuleVersion (bundle), juce::String (c.version)) << c.what;
        // 0.9.0 is older than 1.0.0, so whenever a version is read the bundle needs an update.
        // When no version is read, the bundle counts as installed.
        EXPECT_EQ (InstallStatus::read (bundle, true, "1.0.0").getState(),
                   juce::String (c.version).isEmpty() ? S::installed : S::needsUpdate) << c.what;
    }
}

TEST (InstallStatusBytes, VersionComesFromTheBytesAsTheFileWouldGiveIt)
{
    // The 19-byte constructor keeps the NUL and the bytes after it, which building from the
    // literal alone would drop at the NUL.
    const struct { std::string bytes; const char* version; } cases[] {
        { R"({ "Version": "1.2.3", })",                 "1.2.3" },
        { "\xef\xbb\xbf{ \"Version\": \"1.2.3\" }",       "1.2.3" },   // UTF-8 byte-order mark
        { std::string ("{ \"Version\": \"1\0\" }", 19),    "" },        // cut short by a NUL
        { "",                                           "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstallStatus::parseModuleVersion (c.bytes.data(), c.bytes.size()), juce::String (c.version))
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}


TEST (InstallStatusBytes, NestingBeyondTheLimitNamesNoVersionInsteadOfExhaustingTheStack)
{
    // Together with the outer object's brace, levels - 1 brackets give a total depth of exactly
    // levels. Version comes before the deep part, so only the depth rule can make the result
    // empty.
    const auto nested = [] (int levels, const std::string& quoteInside)
    {
        return R"({ "Version": "0.9.0", "Deep": )" + std::string ((size_t) levels - 1, '[')
             + quoteInside + std::string ((size_t) levels - 1, ']') + " }";
    };

    const struct { const char* what; std::string bytes; const char* version; } cases[] {
        { "at the limit",             nested (InstallStatus::maxModuleInfoNesting, ""),     "0.9.0" },
        { "one level deeper",         nested (InstallStatus::maxModuleInfoNesting + 1, ""), "" },
        { "brackets inside strings",  nested (3, R"("[[[[", '{{{{', "\"[[")"),            "0.9.0" },
        { "a file of nothing but [",  std::string (InstallStatus::maxModuleInfoBytes, '['), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstallStatus::parseModuleVersion (c.bytes.data(), c.bytes.size()), juce::String (c.version)) << c.what;
}

TEST (InstallStatusBytes, ANumberTooLongForTheParserNamesNoVersion)
{
    // The parser adds up integers in 64 bits and exponents in 32: 18 and 9 digits always fit.
    const auto withNumber = [] (const std::string& digits)
    {
        // Version comes first, and the Note string holds 20 digits that must never be taken as a
        // number, since they would overflow 64 bits.
        return R"({ "Version": "0.9.0", "Build": )" + digits + R"(, "Note": "12345678901234567890" })";
    };

    // The rows expect 18 nines to parse and 19 to fail, an exponent of -999999999 to parse but
    // 1718699088 to fail, and any number of fraction digits to pass. A minus followed by a word
    // fails, while a minus, a space and a digit does not.
    const struct { const char* what; std::string bytes; const char* version; } cases[] {
        { "18 digits",              withNumber (std::string (18, '9')),          "0.9.0" },
        { "19 digits",              withNumber (std::string (19, '9')),          "" },
        { "a class cardinality",    withNumber ("2147483647"),                   "0.9.0" },
        { "a 9-digit exponent",     withNumber ("1E-999999999"),                 "0.9.0" },
        { "a long exponent",        withNumber ("1E1718699088"),                 "" },
        { "a long signed exponent", withNumber ("2.5e+1718699088"),              "" },
        { "a long fraction",        withNumber ("0." + std::string (40, '3')),   "0.9.0" },
        { "digits inside strings",  withNumber ("1"),                            "0.9.0" },
        { "a negative number",      withNumber ("-" + std::string (18, '9')),    "0.9.0" },
        { "a minus, a space, a digit", withNumber ("- 7"),                       "0.9.0" },
        { "a minus and a word",     withNumber ("-x"),                           "" },
        { "a minus in a string",    withNumber (R"("-")"),                       "0.9.0" },
        // What the parser reads after a minus at the end goes on past the text.
        { "a minus at the end",     R"({ "Version": "0.9.0", "Build": -)",       "" },
        { "a minus before a NUL",   std::string ("[ - \0", 5) + std::string (40, '7') + "]", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstallStatus::parseModuleVersion (c.bytes.data(), c.bytes.size()), juce::String (c.version)) << c.what;
}
