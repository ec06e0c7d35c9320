/*
 * Tests how the settings file that records the VST3, CLAP and LV2 install folders is read and
 * written. Each test points $HOME at a new folder whose path has a chosen length, usually creates
 * the settings folder under it, and then calls loadOrCreate, writeSetting, read or resolve on a
 * SettingsFile. loadOrCreate takes the folders to use by reference, starting from the defaults,
 * and replaces each one with an absolute value from the file, creating that folder if it is
 * missing. writeSetting changes one attribute in place, or builds a new file from the folders in
 * use when none exists. The cases cover the exact bytes of a new file, values that are not usable,
 * unparsable and special files, links, permissions and a home whose name is not UTF-8.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "settings/SettingsFile.h"
#include "settings/SettingsReader.h"
#include "install/PosixFiles.h"
#include "TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
    // Readable failure messages for comparisons of folders.
    static void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
}

namespace
{
    // The exact note that a newly written file carries in its Important_Note: attribute.
    // newFileText puts it into the expected bytes, so a single changed character in the writer's
    // text fails every layout case.
    const juce::String note =
        "These are the paths that all Quenmoor installers will use for their respective formats. "
        "Edit them to personal taste, but keep in mind that some formats have specific homes. "
        "Use this feature at your own risk; follow the naming and separator conventions exactly as "
        "you see them, or you could end up with unintended consequences. If you delete this file, "
        "the next time you run the Plugin Manager for any QM product, a new one with the default "
        "locations will be written.";

    /** $HOME pointed at a new folder whose full path is exactly `length` characters long (the
        settings file's line breaks depend on it); 20 characters unless told otherwise. */
    class ScopedHome final
    {
    public:
        // Keeps HOME's previous value, or an empty string when it was unset, for the destructor.
        // The name is "q" plus random lowercase letters up to the wanted length. For the default
        // 20, "/tmp/" takes 5, so the name has 15 characters: "q" and 14 letters. jmax keeps at
        // least one character, so a length of 5 or less gives a path longer than asked.
        explicit ScopedHome (int length = 20)
            : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        {
            const juce::String base ("/tmp/");
            const int nameLength = juce::jmax (1, length - base.length());
            juce::Random random;

            // Up to 100 names are tried. The loop ends at the first name mkdir creates, because
            // folder equals a default File until then.
            for (int attempt = 0; attempt < 100 && folder == juce::File(); ++attempt)
            {
                juce::String name ("q");
                while (name.length() < nameLength)
                    name << juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (26)));

                // mkdir fails on an existing name, so two tests never share a folder.
                const juce::File candidate (base + name);
                if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
                    folder = candidate;
            }

            // If folder is still unset after 100 collisions, the test is failed and the process is
            // stopped before HOME is changed.
            if (! folder.isDirectory())
            {
                ADD_FAILURE() << "no temporary home of " << length << " characters";
                std::abort();   // never let a test write relative to the working folder
            }

            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        // Puts HOME back first, then removes the temporary home along with everything the test
        // wrote into it.
        ~ScopedHome()
        {
            ::setenv ("HOME", previous.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        // Gives paths below the temporary home; child only builds the File and creates nothing on
        // disk.
        juce::File child (const juce::String& path) const { return folder.getChildFile (path); }
        juce::String path() const                        { return folder.getFullPathName(); }

    private:
        juce::String previous;
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (ScopedHome)
    };

    using Folders = SettingsFile::Folders;

    // The folders that apply when the settings give none, in Folders order: VST3, CLAP, LV2. Tests
    // start loadOrCreate from them and compare its result with a fresh copy.
    Folders defaultFolders (const ScopedHome& home)
    {
        return { home.child (".vst3"), home.child (".clap"), home.child (".lv2") };
    }

    // Creates the folder the settings file lives in. Without it, loadOrCreate writes no file and
    // creates no folder, as the fresh-home test shows. Tests that need a new file written at
    // start, or that place a file there themselves, call this first.
    juce::File makeSettingsFolder (const ScopedHome& home)
    {
        const auto folder = home.child ("Music/Quenmoor");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }

    // A file's bytes, exactly. Not compared as juce::MemoryBlock: its == hands memcmp a null
    // pointer when both blocks are empty, which the undefined-behaviour sanitizer rejects.
    std::string bytesOf (const FilePath& file)
    {
        juce::MemoryBlock block;
        file.toFile().loadFileAsData (block);
        // Copies the loaded bytes into a std::string as a pointer range; an empty file gives an
        // empty string.
        const auto* data = static_cast<const char*> (block.getData());
        return { data, data + block.getSize() };
    }

    /** The bytes of a new settings file: the declaration, the note and the path attributes,
        each line of `lines` holding the attributes (key, value) written on it. */
    juce::String newFileText (const std::vector<std::vector<std::pair<juce::String, juce::String>>>& lines)
    {
        // Builds the expected bytes. First come the declaration and a blank line, each ended by CR
        // LF, then the root tag with the note. Each entry of lines starts a new line made of CR LF
        // and 24 spaces, and each attribute adds one more space before it, so keys begin at column
        // 26. For { { CLAP, VST3 }, { LV2 } } the root tag is followed by two indented lines, and
        // the last one ends in "/>" and CR LF.
        juce::String text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
             << "\r\n"
             << "<Plugin_Manager_Settings Important_Note:=\"" << note << "\"";

        for (const auto& line : lines)
        {
            text << "\r\n" << juce::String::repeatedString (" ", 24);
            for (const auto& [key, value] : line)
                text << " " << key << "=\"" << value << "\"";
        }

        return text << "/>\r\n";
    }

    // Keeps the permission bits with setuid, setgid and sticky (mask 07777) and drops the
    // file-type bits, so a plain 0640 file gives 0640. A failed stat is reported, and the zeroed
    // struct then gives 0.
    int permissionsOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        return (int) (info.st_mode & 07777);
    }

    // Returns attribute names in the element's own order, so comparing them also checks that a
    // rewrite kept that order.
    juce::StringArray attributeNames (const juce::XmlElement& e)
    {
        juce::StringArray names;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add (e.getAttributeName (i));
        return names;
    }

    //==============================================================================
    struct LayoutCase
    {
        // Length in characters of the temporary home's full path. The values written grow with it,
        // and so the line breaks move.
        int homeLength;
        std::vector<std::vector<const char*>> lines;   // the path attributes on each line
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const LayoutCase& c, std::ostream* os) { *os << "home of " << c.homeLength << " characters"; }

    // Runs IsWrittenWithTheFixedLayout once for each LayoutCase listed below.
    class NewSettingsFile : public ::testing::TestWithParam<LayoutCase> {};

    TEST_P (NewSettingsFile, IsWrittenWithTheFixedLayout)
    {
        const ScopedHome home (GetParam().homeLength);
        // Stops here if ScopedHome missed the asked length, because the expected line breaks would
        // then be wrong for an unrelated reason.
        ASSERT_EQ (home.path().length(), GetParam().homeLength);
        makeSettingsFolder (home);

        auto folders = defaultFolders (home);
        // No settings file exists yet, so loadOrCreate writes one from the default folders it was
        // given.
        SettingsFile (SettingsFile::defaultLocation()).loadOrCreate (folders);

        // The suffix each key's default folder adds to the home path. A key's expected value is
        // the home path plus its suffix, e.g. "/.clap" for CLAP_Path.
        const std::map<juce::String, juce::String> folderOf { { "CLAP_Path", "/.clap" },
                                                              { "VST3_Path", "/.vst3" },
                                                              { "LV2_Path",  "/.lv2" } };
        std::vector<std::vector<std::pair<juce::String, juce::String>>> lines;

        for (const auto& line : GetParam().lines)
        {
            lines.emplace_back();
            for (const auto* key : line)
                lines.back().emplace_back (key, home.path() + folderOf.at (key));
        }

        const auto expected = newFileText (lines);

        const auto written = bytesOf (home.child ("Music/Quenmoor/PluginManagerSettings.txt"));
        // Compared as raw bytes, and again by length in UTF-8 bytes, so any difference in line
        // endings or spacing shows up.
        EXPECT_EQ (written, expected.toStdString());
        EXPECT_EQ (written.size(), (size_t) expected.getNumBytesAsUTF8());

        // The defaults are written, not created.
        for (const auto& folder : defaultFolders (home))
            EXPECT_FALSE (folder.toFile().exists()) << folder.getBytes();
        // loadOrCreate found no usable value in the file it had just written, so the folders
        // passed in are left as the defaults.
        EXPECT_EQ (folders, defaultFolders (home));
    }

    // The home lengths sit on both sides of each change of layout. Going from 11 to 12 characters
    // moves LV2_Path onto its own line, and going from 41 to 42 gives each key its own line. Each
    // case is named Home plus its length, e.g. Home42.
    INSTANTIATE_TEST_SUITE_P (SettingsFile, NewSettingsFile, ::testing::Values (
        LayoutCase { 11, { { "CLAP_Path", "VST3_Path", "LV2_Path" } } },
        LayoutCase { 12, { { "CLAP_Path", "VST3_Path" }, { "LV2_Path" } } },
        LayoutCase { 41, { { "CLAP_Path", "VST3_Path" }, { "LV2_Path" } } },
        LayoutCase { 42, { { "CLAP_Path" }, { "VST3_Path" }, { "LV2_Path" } } }),
        [] (const auto& param) { return "Home" + std::to_string (param.param.homeLength); });

    //==============================================================================
    TEST (SettingsFile, ReadsTheKeysWhateverTheOrderRootAndExtras)
    {
        // The root tag is not the writer's, an unknown Colour attribute sits among the keys, and
        // the keys come in the order LV2, VST3, CLAP. loadOrCreate still assigns each key by name
        // into Folders order.
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());

        const auto lv2 = home.child ("plugins/lv2"), vst3 = home.child ("plugins/vst3"), clap = home.child ("plugins/clap");
        juce::XmlElement root ("Something_Else");
        root.setAttribute ("LV2_Path", lv2.getFullPathName());
        root.setAttribute ("Colour", "blue");
        root.setAttribute ("VST3_Path", vst3.getFullPathName());
        root.setAttribute ("CLAP_Path", clap.getFullPathName());
        // juce::XmlElement::writeTo lays the file out in juce's own format, so reading cannot
        // depend on the writer's layout.
        ASSERT_TRUE (root.writeTo (settings.getFile().toFile()));

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);
        EXPECT_EQ (folders, (Folders { vst3, clap, lv2 }));

        // Configured folders that are missing are created, parents included.
        for (const auto& folder : folders)
            EXPECT_TRUE (folder.toFile().isDirectory()) << folder.getBytes();

        // A later write changes one value in place and keeps everything else; no note is added.
        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", folders).wasOk());
        // read parses the file again and returns its root element, or null when the file cannot be
        // parsed.
        const auto reread = settings.read();
        ASSERT_NE (reread, nullptr);
        EXPECT_EQ (reread->getTagName(), "Something_Else");
        // The rewrite keeps the root's tag and every attribute, the unknown one included, in their
        // first order; only the value of VST3_Path changes.
        EXPECT_EQ (attributeNames (*reread), juce::StringArray ({ "LV2_Path", "Colour", "VST3_Path", "CLAP_Path" }));
        EXPECT_EQ (reread->getStringAttribute ("VST3_Path"), "/opt/vst3");
        EXPECT_EQ (reread->getStringAttribute ("Colour"), "blue");
    }

    // The starting file has no declaration and no line ending, so the expected bytes show exactly
    // what writeSetting adds: the declaration, a blank line and CR LF ends. A key the file lacks
    // goes after the others, and a key it has is changed where it stands. The folders passed in
    // fill in nothing here.
    TEST (SettingsFile, WriteSettingAppendsAMissingKeyLast)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        ASSERT_TRUE (settings.getFile().toFile().replaceWithText ("<Plugin_Manager_Settings CLAP_Path=\"/c\" VST3_Path=\"/v\"/>"));

        EXPECT_TRUE (settings.writeSetting ("LV2_Path", "/l", defaultFolders (home)).wasOk());
        EXPECT_TRUE (settings.writeSetting ("CLAP_Path", "/c2", defaultFolders (home)).wasOk());

        EXPECT_EQ (bytesOf (settings.getFile()),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                   "<Plugin_Manager_Settings CLAP_Path=\"/c2\" VST3_Path=\"/v\" LV2_Path=\"/l\"/>\r\n");
    }

    //==============================================================================
    struct DefaultValueCase
    {
        // Used both as the test-name suffix and as the printed label.
        const char* label;
        const char* lv2Attribute;   // the whole attribute text, or empty for none
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const DefaultValueCase& c, std::ostream* os) { *os << c.label; }

    class UnusableValue : public ::testing::TestWithParam<DefaultValueCase> {};

    // CLAP_Path is an absolute path and LV2_Path takes one of the unusable forms. Only CLAP
    // changes; VST3 and LV2 stay at their defaults and neither default folder is created. The
    // file's bytes are the same afterwards, so a bad value is not rewritten at start.
    TEST_P (UnusableValue, KeepsTheDefaultFolder)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        const auto clap = home.child ("clap");
        // In the Absent case the attribute text is empty, so the root ends in a space before "/>",
        // which is still a well-formed tag.
        ASSERT_TRUE (settings.getFile().toFile().replaceWithText ("<Plugin_Manager_Settings CLAP_Path=\"" + clap.getFullPathName()
                                                         + "\" " + GetParam().lv2Attribute + "/>"));
        const auto before = bytesOf (settings.getFile());

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);

        EXPECT_EQ (folders, (Folders { home.child (".vst3"), clap, home.child (".lv2") }));
        EXPECT_FALSE (home.child (".lv2").exists());
        EXPECT_FALSE (home.child (".vst3").exists());
        EXPECT_EQ (bytesOf (settings.getFile()), before);
    }

    // An empty value and "." are refused just like a relative path; only an absolute path replaces
    // a default.
    INSTANTIATE_TEST_SUITE_P (SettingsFile, UnusableValue, ::testing::Values (
        DefaultValueCase { "Absent",   "" },
        DefaultValueCase { "Empty",    "LV2_Path=\"\"" },
        DefaultValueCase { "Relative", "LV2_Path=\"plugins/lv2\"" },
        DefaultValueCase { "Dot",      "LV2_Path=\".\"" }),
        [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    struct BrokenCase
    {
        // Used both as the test-name suffix and as the printed label.
        const char* label;
        std::string content;   // raw bytes: some cases are not UTF-8
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const BrokenCase& c, std::ostream* os) { *os << c.label; }

    // Adds attributes a0="", a1="" and so on until the text is at least totalSize long, then
    // closes the tag, so the result ends a few bytes past totalSize. The first ten attributes take
    // six bytes each and the next ninety take seven.
    std::string manyAttributes (size_t totalSize)
    {
        std::string text ("<Plugin_Manager_Settings");
        for (int i = 0; text.size() < totalSize; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    }

    // Writes exactly count empty attributes, a0 up to a(count-1). For example, withAttributes (3)
    // gives <Plugin_Manager_Settings a0="" a1="" a2=""/>.
    std::string withAttributes (int count)
    {
        std::string text ("<Plugin_Manager_Settings");
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    }

    // The innermost element is empty: its end follows its start in the same token.
    std::string nested (int depth)
    {
        // depth counts elements: depth - 1 opening tags, one empty element, then depth - 1 closing
        // tags. nested (3) is <e><e><e/></e></e>, and nested (1) is just <e/>.
        std::string text;
        for (int i = 1; i < depth; ++i)
            text += "<e>";
        text += "<e/>";
        for (int i = 1; i < depth; ++i)
            text += "</e>";
        return text;
    }

    // A valid root element followed by an XML comment padded with x, so the whole text is exactly
    // size bytes long. size must be at least the element's length plus the seven bytes of "<!--"
    // and "-->", or the unsigned subtraction wraps around.
    std::string wellFormedOfSize (size_t size)
    {
        const std::string element ("<Plugin_Manager_Settings VST3_Path=\"/opt/vst3\"/>");
        const std::string open ("<!--"), close ("-->");
        return element + open + std::string (size - element.size() - open.size() - close.size(), 'x') + close;
    }

    class UnparsableFile : public ::testing::TestWithParam<BrokenCase> {};

    // Whatever the bytes, the outcome is the same. The defaults stand, writeSetting fails, read
    // returns null, and the file is neither touched, replaced nor joined by another file in its
    // folder.
    TEST_P (UnparsableFile, IsLeftAloneAndTheDefaultsStand)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        const auto& content = GetParam().content;
        // (replaceWithData would delete the file for the empty case.)
        std::ofstream (settings.getFile().toFile().getFullPathName().toStdString(), std::ios::binary) << content;
        // The empty case must still leave a file behind, so a zero-byte file is tested rather than
        // a missing one.
        ASSERT_TRUE (settings.getFile().toFile().existsAsFile());
        const auto before = bytesOf (settings.getFile());

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);
        EXPECT_EQ (folders, defaultFolders (home));

        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", defaultFolders (home)).failed());
        EXPECT_TRUE (settings.read() == nullptr);
        EXPECT_EQ (bytesOf (settings.getFile()), before);
        // A single entry in the settings folder means no temporary or replacement file was left
        // beside the settings file.
        EXPECT_EQ (settings.getFile().toFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_FALSE (home.child (".vst3").exists());
    }

    // Each limit case is one past SettingsReader's constant, and the next test parses text sitting
    // at the constant itself, so both sides of every limit are pinned. In EntityExpansion, each
    // entity repeats the previous one ten times.
    INSTANTIATE_TEST_SUITE_P (SettingsFile, UnparsableFile, ::testing::Values (
        BrokenCase { "Empty",     "" },
        BrokenCase { "Text",      "VST3_Path=/opt/vst3\n" },
        BrokenCase { "Truncated", "<?xml version=\"1.0\"?>\r\n<Plugin_Manager_Settings VST3_Path=\"/opt" },
        BrokenCase { "Doctype",   "<!DOCTYPE a [<!ELEMENT a ANY>]><a VST3_Path=\"/opt/vst3\"/>" },
        BrokenCase { "EntityExpansion",
                     "<!DOCTYPE a [<!ENTITY b \"bbbbbbbbbb\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                     "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                     "<a VST3_Path=\"/&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"/>" },
        BrokenCase { "UndeclaredEntity",   "<a VST3_Path=\"/opt/&vst3;\"/>" },
        BrokenCase { "InvalidUtf8",        "<a VST3_Path=\"/opt/\xC3\x28vst3\"/>" },
        BrokenCase { "TruncatedQuoteAfterInvalidUtf8", "<a VST3_Path=\"/opt/\xFF\xFE\xC0\xAF" },
        BrokenCase { "NotUtf8Declared",    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a VST3_Path=\"/opt/v\xE9st3\"/>" },
        BrokenCase { "TwoMegabytesOfAttributes", manyAttributes (2 * 1024 * 1024) },
        BrokenCase { "WellFormedButOverTheCap",  wellFormedOfSize (SettingsReader::maxFileSize + 1) },
        BrokenCase { "NestedTooDeep",            nested (SettingsReader::maxDepth + 1) },
        BrokenCase { "TooManyAttributes",        withAttributes (SettingsReader::maxAttributes + 1) }),
        [] (const auto& param) { return std::string (param.param.label); });

    // Calls SettingsReader::parse on an in-memory buffer, with no file involved.
    TEST (SettingsFile, ReadsCharacterReferencesUpToTheSizeAndDepthLimits)
    {
        const auto parsed = [] (const std::string& text) { return SettingsReader::parse (text.data(), text.size()); };

        // References in attribute values are resolved: the decimal and hexadecimal forms both give
        // "/", as the expected value shows. The bytes before the root element are accepted.
        const auto references = parsed ("\xEF\xBB\xBF<a VST3_Path=\"/a&amp;b&#47;c&#x2F;&lt;\xC3\xA9&gt;\"/>");
        ASSERT_NE (references, nullptr);
        EXPECT_EQ (references->getStringAttribute ("VST3_Path"), juce::String (juce::CharPointer_UTF8 ("/a&b/c/<\xC3\xA9>")));

        // Exactly maxFileSize bytes still parses, while one byte more is refused in
        // UnparsableFile.
        const auto atTheCap = parsed (wellFormedOfSize (SettingsReader::maxFileSize));
        ASSERT_NE (atTheCap, nullptr);
        EXPECT_EQ (atTheCap->getStringAttribute ("VST3_Path"), "/opt/vst3");

        // maxDepth nested elements and maxAttributes attributes are both accepted.
        EXPECT_NE (parsed (nested (SettingsReader::maxDepth)), nullptr);
        EXPECT_NE (parsed (withAttributes (SettingsReader::maxAttributes)), nullptr);
    }

    //==============================================================================
    struct SpecialFileCase
    {
        const char* label;
        // Builds the special file at the settings path it is given.
        std::function<void (const juce::File&)> make;
    };

    void PrintTo (const SpecialFileCase& c, std::ostream* os) { *os << c.label; }

    class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {};

    // A FIFO would block a plain open until a writer comes; /dev/zero never ends.
    TEST_P (SpecialFile, ReadsAsUnparsableWithoutBlockingAndStays)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        GetParam().make (settings.getFile().toFile());
        struct stat before {};
        // lstat looks at the entry itself, so in the link case the link's own inode and mode are
        // recorded, not those of /dev/zero.
        ASSERT_EQ (::lstat (settings.getFile().toFile().getFullPathName().toRawUTF8(), &before), 0);

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);
        EXPECT_EQ (folders, defaultFolders (home));
        EXPECT_TRUE (settings.read() == nullptr);
        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", folders).failed());

        struct stat after {};
        ASSERT_EQ (::lstat (settings.getFile().toFile().getFullPathName().toRawUTF8(), &after), 0);
        // The same inode and mode afterwards show the special file was neither replaced by a
        // regular file nor followed to its target.
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);
    }

    // The two cases are a FIFO and a symbolic link to /dev/zero.
    INSTANTIATE_TEST_SUITE_P (SettingsFile, SpecialFile, ::testing::Values (
        SpecialFileCase { "Fifo", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); } },
        SpecialFileCase { "LinkToDevZero", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, false)); } }),
        [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    TEST (SettingsFile, ASymbolicLinkIsWrittenThroughToItsTarget)
    {
        // The settings file will be a relative symbolic link to a file elsewhere in the home, with
        // mode 0640.
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        const auto shared = home.child ("shared/settings.xml");
        ASSERT_TRUE (shared.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (shared.replaceWithText ("<Plugin_Manager_Settings VST3_Path=\"/v\" LV2_Path=\"/l\"/>"));
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0640), 0);
        // The relative target is resolved from the link's own folder; two levels up from the
        // settings folder is the home, where shared/ lies.
        ASSERT_EQ (::symlink ("../../shared/settings.xml", settings.getFile().toFile().getFullPathName().toRawUTF8()), 0);

        // The write goes through to the target, and the link stays a link to it.
        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", defaultFolders (home)).wasOk());

        EXPECT_TRUE (settings.getFile().toFile().isSymbolicLink());
        EXPECT_EQ (settings.getFile().toFile().getLinkedTarget(), shared);
        EXPECT_EQ (bytesOf (shared),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                   "<Plugin_Manager_Settings VST3_Path=\"/opt/vst3\" LV2_Path=\"/l\"/>\r\n");
        // The target keeps its 0640 mode after being rewritten.
        EXPECT_EQ (permissionsOf (shared), 0640);

        // No temporary file is left beside the link or the target.
        EXPECT_EQ (settings.getFile().toFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        // Each folder holds only the link or the target, so no temporary file was left behind.
        EXPECT_EQ (shared.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }

    // With mode 0444, writeSetting fails and neither the bytes, the mode nor the folder's contents
    // change.
    TEST (SettingsFile, AReadOnlyFileIsLeftAlone)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        ASSERT_TRUE (settings.getFile().toFile().replaceWithText ("<Plugin_Manager_Settings VST3_Path=\"/v\"/>"));
        ASSERT_EQ (::chmod (settings.getFile().toFile().getFullPathName().toRawUTF8(), 0444), 0);
        const auto before = bytesOf (settings.getFile());

        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", defaultFolders (home)).failed());

        EXPECT_EQ (bytesOf (settings.getFile()), before);
        EXPECT_EQ (permissionsOf (settings.getFile().toFile()), 0444);
        EXPECT_EQ (settings.getFile().toFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }

    //==============================================================================
    TEST (SettingsFile, StartingAloneInAFreshHomeCreatesNothing)
    {
        // No settings folder is made here. loadOrCreate then leaves the defaults as they are,
        // writes no file and creates no folder, so the home stays empty.
        const ScopedHome home;
        const SettingsFile settings (SettingsFile::defaultLocation());

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);

        EXPECT_EQ (folders, defaultFolders (home));
        EXPECT_FALSE (home.child ("Music").exists());
        EXPECT_EQ (juce::File (home.path()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // With no settings folder, writeSetting creates the folder and a new file holding every key:
    // the one written, plus the folders in use for the others. Because inUse is in VST3, CLAP, LV2
    // order, that means b for CLAP and c for LV2. The values are short enough for all three
    // attributes to share one line.
    TEST (SettingsFile, APickInAFreshHomeMakesTheFolderAndTheFile)
    {
        const ScopedHome home;
        const SettingsFile settings (SettingsFile::defaultLocation());
        const Folders inUse { home.child ("a"), home.child ("b"), home.child ("c") };

        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", inUse).wasOk());

        EXPECT_EQ (bytesOf (settings.getFile()),
                   newFileText ({ { { "CLAP_Path", home.path() + "/b" }, { "VST3_Path", "/opt/vst3" },
                                    { "LV2_Path", home.path() + "/c" } } }));
        EXPECT_EQ (settings.getFile().toFile().getParentDirectory(), home.child ("Music/Quenmoor"));
        // The folders in use are only written into the file, not created.
        for (const auto& folder : inUse)
            EXPECT_FALSE (folder.toFile().exists()) << folder.getBytes();
    }

    // A folder where the file belongs reads as no file: the defaults stand and read gives null.
    // writeSetting fails rather than putting a file in its place, and the folder's contents are
    // kept.
    TEST (SettingsFile, AFolderInPlaceOfTheFileCountsAsMissingAndKeepsItsContents)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        const auto inside = settings.getFile().toFile().getChildFile ("notes.txt");
        ASSERT_TRUE (settings.getFile().toFile().createDirectory().wasOk());
        ASSERT_TRUE (inside.replaceWithText ("mine"));

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);

        EXPECT_EQ (folders, defaultFolders (home));
        EXPECT_TRUE (settings.read() == nullptr);
        EXPECT_TRUE (settings.writeSetting ("VST3_Path", "/opt/vst3", folders).failed());
        EXPECT_EQ (inside.loadFileAsString(), "mine");
    }

    // The existing file has a line break inside its root tag. loadOrCreate leaves those bytes as
    // they are, even though a new file would be laid out differently.
    TEST (SettingsFile, AnExistingFileIsNeverRewrittenAtStartUp)
    {
        const ScopedHome home;
        makeSettingsFolder (home);
        const SettingsFile settings (SettingsFile::defaultLocation());
        ASSERT_TRUE (settings.getFile().toFile().replaceWithText ("<Plugin_Manager_Settings\n  VST3_Path=\"" + home.path() + "/.vst3\"/>"));
        const auto before = bytesOf (settings.getFile());

        auto folders = defaultFolders (home);
        settings.loadOrCreate (folders);

        EXPECT_EQ (bytesOf (settings.getFile()), before);
        // Only the folder the file names is created; CLAP has no value, so its default folder is
        // not made.
        EXPECT_TRUE (home.child (".vst3").isDirectory());   // configured, so created
        EXPECT_FALSE (home.child (".clap").exists());
    }

    //==============================================================================
    TEST (SettingsFile, AHomeWhoseNameIsNotUtf8KeepsItsDefaultsByteForByte)
    {
        // The name's last part is a lone continuation byte: read as text, it would vanish and
        // leave the home's parent.
        const TemporaryFolder temp;
        // The home path is kept as bytes in a FilePath, and its last component is a single byte
        // that is not valid UTF-8.
        const FilePath home { temp.folder.getFullPathName().toStdString() + "/p/\x80" };
        // folderIn gives the settings folder below a home, and fileIn gives the settings file
        // within that folder.
        const SettingsFile settings { SettingsFile::fileIn (SettingsFile::folderIn (home)) };
        // createFolders is expected to return 0; the settings folder must exist for loadOrCreate
        // to write a new file.
        ASSERT_EQ (PosixFiles::createFolders (SettingsFile::folderIn (home)), 0);

        auto folders = SettingsFile::defaultFoldersIn (home);
        settings.loadOrCreate (folders);
        // folders[0] is VST3; its bytes are the home's bytes plus "/.vst3", with the odd byte
        // kept.
        EXPECT_EQ (folders[0].getBytes(), home.getBytes() + "/.vst3");

        // The new file is XML a parser takes, and its values stand for those defaults.
        const auto root = settings.read();
        ASSERT_NE (root, nullptr);
        // The reader sees an empty or absent VST3_Path. Yet resolve below gives the exact default
        // folders with nothing ignored, so this new file's values come back as the defaults byte
        // for byte.
        EXPECT_EQ (root->getStringAttribute ("VST3_Path"), juce::String());

        // resolve reports whether the file was unreadable, which values were ignored, and the
        // folders it settles on, starting from the folders passed in.
        const auto resolution = settings.resolve (SettingsFile::defaultFoldersIn (home));
        EXPECT_FALSE (resolution.unreadable);
        EXPECT_TRUE (resolution.ignored.empty());
        EXPECT_EQ (resolution.folders, SettingsFile::defaultFoldersIn (home));

        // A folder picked later is written beside them.
        EXPECT_TRUE (settings.writeSetting ("CLAP_Path", "/opt/clap", folders).wasOk());
        // folders[1] is CLAP, so the value just written is read back in its place.
        EXPECT_EQ (settings.resolve (SettingsFile::defaultFoldersIn (home)).folders[1], FilePath ("/opt/clap"));
    }
}
