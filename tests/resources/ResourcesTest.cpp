/*
 * Checks what the build embeds, in two layers. The first is the generated resource table: name
 * lookups, original filenames, the table's order, bytes against the files on disk, the changelog
 * text, the project constants, and whether the icons decode. The second is the payload pack inside
 * that table, read from memory once through embeddedPack(). readLayout() gives each bundle's entry
 * list, and readEntry() decodes one file the way an install does. The demo-only expectations skip
 * when the payload is a maker's own.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "install/PayloadPack.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
    // The folder above the test sources; the resources folder is looked up under it.
    juce::File sourceFolder()   { return juce::File (QM_TEST_SOURCE_DIR).getParentDirectory(); }
    juce::File payloadFolder()  { return juce::File (QM_PAYLOAD_ARCHIVE_DIR); }

    // The payload's exact contents are the demo plug-in's; a maker's own (QM_PAYLOAD_DIR) differ.
    #define QM_SKIP_UNLESS_DEMO_PAYLOAD() \
        if (! QM_PAYLOAD_IS_DEMO) \
            GTEST_SKIP() << "the payload is a plug-in maker's own (QM_PAYLOAD_DIR), not the demo plug-in"

    // Where each entry is made from: our files, the built payload, and the system's typefaces,
    // listed under the names the theme reads them by.
    juce::File sourceOf (const juce::String& original)
    {
        // The fonts come from configured paths; any other file is taken from the resources folder
        // first and, if absent there, from the folder the payload archive is built in.
        if (original == "SF-Pro-Rounded-Regular.otf")
            return juce::File (QM_FONT_REGULAR_FILE);
        if (original == "SF-Pro-Rounded-Semibold.otf")
            return juce::File (QM_FONT_SEMIBOLD_FILE);

        const auto ours = sourceFolder().getChildFile ("resources").getChildFile (original);
        return ours.existsAsFile() ? ours : payloadFolder().getChildFile (original);
    }

    // The name the table gives a file: "." becomes "_", "-" is dropped.
    juce::String resourceNameOf (const juce::String& fileName)
    {
        // For example, "SF-Pro-Rounded-Regular.otf" becomes "SFProRoundedRegular_otf", the name
        // the table lists.
        return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
    }

    //==============================================================================
    struct LookupCase
    {
        const char* label;
        const char* name;
        // Compared as a pointer, so a hit must return the table's own array, not a copy.
        const char* expectedData;
        int expectedSize;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const LookupCase& c, std::ostream* os) { *os << c.label; }

    class NamedResourceLookup : public ::testing::TestWithParam<LookupCase> {};

    TEST_P (NamedResourceLookup, ReturnsTheDataAndSizeOrNullAndZero)
    {
        const auto& c = GetParam();
        // Starts at -1 so that a miss must actively write 0 into it.
        int size = -1;

        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }

    // The FileName case shows that lookups go by resource name: the original filename finds
    // nothing. Each case is named in test listings by its label.
    INSTANTIATE_TEST_SUITE_P (Resources, NamedResourceLookup, ::testing::Values (
        LookupCase { "ResourceName",  "payload_pack", BinaryData::payload_pack, BinaryData::payload_packSize },
        LookupCase { "ChangeLog",     "CHANGELOG_md", BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize },
        LookupCase { "FileName",      "payload.pack", nullptr, 0 },
        LookupCase { "Empty",         "",             nullptr, 0 },
        LookupCase { "Null",          nullptr,        nullptr, 0 },
        // The lookup compares hashes only: 31 * 'p' + 'a' == 31 * 'q' + 'B'.
        LookupCase { "SameHash",      "qByload_pack", BinaryData::payload_pack, BinaryData::payload_packSize },
        // The same, but only when bytes are sign-extended: 31 * 'g' + (signed char) 0xEF == 31 * 'c' + 'k'.
        LookupCase { "SameSignedHash", "payload_pag\xEF", BinaryData::payload_pack, BinaryData::payload_packSize }),
        [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    TEST (Resources, OriginalFilenameIsFoundByResourceNameOnly)
    {
        // Unlike getNamedResource, this lookup is expected to reject a name whose hash merely
        // collides with a real one.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("CHANGELOG_md"), "CHANGELOG.md");
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("payload_pack"), "payload.pack");
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("CHANGELOG.md"), nullptr);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("qByload_pack"), nullptr);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
    }

    TEST (Resources, TableListsEveryUsedResourceInOrderNamedAfterItsFile)
    {
        // The generator's order; the resources nothing reads are left out.
        const std::vector<std::pair<juce::String, juce::String>> expected {
            { "payload_pack", "payload.pack" },
            { "SFProRoundedRegular_otf", "SF-Pro-Rounded-Regular.otf" },
            { "SFProRoundedSemibold_otf", "SF-Pro-Rounded-Semibold.otf" },
            { "icon_clap_svg", "icon_clap.svg" }, { "icon_discord_svg", "icon_discord.svg" },
            { "icon_install_svg", "icon_install.svg" }, { "icon_lv2_svg", "icon_lv2.svg" },
            { "icon_mail_svg", "icon_mail.svg" }, { "icon_vst3_svg", "icon_vst3.svg" },
            { "logo_quenmoor_svg", "logo_quenmoor.svg" }, { "CHANGELOG_md", "CHANGELOG.md" } };

        std::vector<std::pair<juce::String, juce::String>> table;

        // The two generated lists run in parallel: index i of the name list belongs to index i of
        // the filename list.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String name (BinaryData::namedResourceList[i]);
            const juce::String original (BinaryData::originalFilenames[i]);
            // Every name must follow from its filename by the same rule the generator uses.
            EXPECT_EQ (name, resourceNameOf (original));
            table.emplace_back (name, original);
        }

        EXPECT_EQ (table, expected);
    }

    TEST (Resources, EveryEntryHoldsItsFileAndEndsInAZeroByte)
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String original (BinaryData::originalFilenames[i]);
            SCOPED_TRACE (original);

            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            ASSERT_NE (data, nullptr);
            ASSERT_GT (size, 0);
            // Reads one byte past the reported size: each entry must carry a terminating zero that
            // is not counted in its size.
            EXPECT_EQ (data[size], 0);

            const auto file = sourceOf (original);
            juce::MemoryBlock onDisk;
            ASSERT_TRUE (file.loadFileAsData (onDisk));
            // Sizes are compared first, so memcmp never reads past either buffer.
            ASSERT_EQ ((size_t) size, onDisk.getSize());
            EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        }
    }

    TEST (Resources, ChangeLogIsTheFiveLineMarkdownText)
    {
        // The size counts bytes and length() counts characters; they differ by the extra bytes of
        // the multi-byte character in the title.
        ASSERT_EQ (BinaryData::CHANGELOG_mdSize, 61);

        const auto text = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);

        EXPECT_EQ (text.length(), 59);
        EXPECT_EQ (text, juce::String::fromUTF8 ("# QM-505 \xe2\x80\x94 Changelog\n\n## v1.0.0\n\n- Initial public version.\n"));
        EXPECT_EQ (text.upToFirstOccurrenceOf ("\n", false, false),
                   juce::String::fromUTF8 ("# QM-505 \xe2\x80\x94 Changelog"));
    }

    TEST (Resources, ProjectConstants)
    {
        EXPECT_STREQ (ProjectInfo::projectName, "qm_installer");
        EXPECT_STREQ (ProjectInfo::companyName, "Quenmoor, Inc.");
        EXPECT_STREQ (ProjectInfo::versionString, "1.3.0");
        // One byte per version part: 1 * 0x10000 + 3 * 0x100 + 0 = 0x10300.
        EXPECT_EQ (ProjectInfo::versionNumber, 0x10300);
    }

    TEST (Resources, IconsAndLogoLoadAsNonEmptyDrawables)
    {
        const std::pair<const char*, int> images[] {
            { BinaryData::icon_vst3_svg,     BinaryData::icon_vst3_svgSize },
            { BinaryData::icon_clap_svg,     BinaryData::icon_clap_svgSize },
            { BinaryData::icon_lv2_svg,      BinaryData::icon_lv2_svgSize },
            { BinaryData::icon_install_svg,  BinaryData::icon_install_svgSize },
            { BinaryData::icon_discord_svg,  BinaryData::icon_discord_svgSize },
            { BinaryData::icon_mail_svg,     BinaryData::icon_mail_svgSize },
            { BinaryData::logo_quenmoor_svg, BinaryData::logo_quenmoor_svgSize } };

        for (const auto& [data, size] : images)
        {
            // Non-empty bounds and outline show that each SVG parsed into something that draws,
            // not just into an empty drawable.
            auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
            ASSERT_NE (drawable, nullptr);
            EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
            EXPECT_FALSE (drawable->getOutlineAsPath().isEmpty());
        }
    }

    //==============================================================================
    // The payload as the installer reads it: from memory, each format's bundle in a part of its own.
    struct ArchiveEntry
    {
        bool isFolder;
        // The entry's permission bits, compared in octal form.
        int mode;
    };

    using ArchiveLayout = std::map<juce::String, ArchiveEntry>;

    const PayloadPack& embeddedPack()
    {
        // Parsed once on first use and shared by every test that reads the pack.
        static const PayloadPack pack { BinaryData::payload_pack, (size_t) BinaryData::payload_packSize };
        return pack;
    }

    ArchiveLayout readLayout (const juce::String& bundleName)
    {
        ArchiveLayout layout;
        // A bundle the pack does not hold gives an empty layout.
        const auto* part = embeddedPack().findPart (bundleName);

        if (part == nullptr)
            return layout;

        for (const auto& entry : part->entries)
            layout[entry.name + (entry.isDirectory ? "/" : "")] = { entry.isDirectory, (int) entry.permissions };

        return layout;
    }

    struct ArchiveCase
    {
        const char* label;
        const char* bundleName;
        ArchiveLayout layout;
    };

    // Names the case in test listings.
    void PrintTo (const ArchiveCase& c, std::ostream* os) { *os << c.label; }

    // EXPECT_EQ on whole layouts needs entry equality, and PrintTo shows the modes in octal, so
    // 0755 prints as 755.
    bool operator== (const ArchiveEntry& a, const ArchiveEntry& b) { return a.isFolder == b.isFolder && a.mode == b.mode; }

    void PrintTo (const ArchiveEntry& e, std::ostream* os)
    {
        *os << (e.isFolder ? "folder " : "file ") << std::oct << e.mode;
    }

    // Folders and binaries are executable (0755); text files are not (0644).
    constexpr int folderMode = 0755, textMode = 0644, binaryMode = 0755;

    class PayloadArchive : public ::testing::TestWithParam<ArchiveCase> {};

    TEST_P (PayloadArchive, HoldsOneBundleWithExplicitFolders)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const auto& c = GetParam();
        // Checked first, so a broken pack is reported on its own instead of as a layout mismatch.
        ASSERT_TRUE (embeddedPack().isValid());

        EXPECT_EQ (readLayout (c.bundleName), c.layout);

        // Nothing may sit beside the bundle: install and uninstall delete the bundle only.
        juce::StringArray topLevel;
        // The top-level name keeps its slash: "QM-505.vst3/Contents/" gives "QM-505.vst3/". A name
        // without a slash, such as the CLAP file, stays whole.
        for (const auto& [name, entry] : c.layout)
            topLevel.addIfNotAlreadyThere (name.upToFirstOccurrenceOf ("/", true, false));
        EXPECT_EQ (topLevel.size(), 1);
    }

    // Three bundle shapes: the VST3 bundle is nested, the CLAP is one executable file, and the LV2
    // bundle is one flat folder.
    INSTANTIATE_TEST_SUITE_P (Resources, PayloadArchive, ::testing::Values (
        ArchiveCase { "Vst3", "QM-505.vst3", {
            { "QM-505.vst3/",                                   { true,  folderMode } },
            { "QM-505.vst3/Contents/",                          { true,  folderMode } },
            { "QM-505.vst3/Contents/Resources/",                { true,  folderMode } },
            { "QM-505.vst3/Contents/Resources/moduleinfo.json", { false, textMode } },
            { "QM-505.vst3/Contents/x86_64-linux/",             { true,  folderMode } },
            { "QM-505.vst3/Contents/x86_64-linux/QM-505.so",    { false, binaryMode } } } },
        ArchiveCase { "Clap", "QM-505.clap", {
            { "QM-505.clap", { false, binaryMode } } } },
        ArchiveCase { "Lv2", "QM-505.lv2", {
            { "QM-505.lv2/",             { true,  folderMode } },
            { "QM-505.lv2/manifest.ttl", { false, textMode } },
            { "QM-505.lv2/ui.ttl",       { false, textMode } },
            { "QM-505.lv2/dsp.ttl",      { false, textMode } },
            { "QM-505.lv2/libQM-505.so", { false, binaryMode } } } }),
        [] (const auto& param) { return std::string (param.param.label); });

    /** One file of the payload, decoded as an install decodes it; empty when it is not there. */
    juce::String readEntry (const juce::String& name)
    {
        const auto& pack = embeddedPack();
        // The part is named by the path's first component: "QM-505.lv2/manifest.ttl" looks in part
        // "QM-505.lv2".
        const auto* part = pack.findPart (name.upToFirstOccurrenceOf ("/", false, false));

        if (part == nullptr)
            return {};

        std::vector<char> base, content (part->contentSize);

        // A part with a non-negative base is decoded against that base's decoded content, so the
        // base is rebuilt first into its own buffer.
        if (part->base >= 0)
        {
            const auto& basePart = pack.getParts()[(size_t) part->base];
            base.resize (basePart.contentSize);

            if (! pack.decode (basePart, nullptr, base.data()))
                return {};
        }

        // The whole part is decoded into one buffer; each file is then a slice of it at
        // contentOffset, entry.size bytes long.
        if (! pack.decode (*part, base.empty() ? nullptr : base.data(), content.data()))
            return {};

        // Only a file whose full path matches is returned; a folder, a missing name or any failed
        // decode all give an empty string.
        for (const auto& entry : part->entries)
            if (entry.name == name && ! entry.isDirectory)
                return juce::String::fromUTF8 (content.data() + entry.contentOffset, (int) entry.size);

        return {};
    }

    TEST (Resources, Vst3ModuleInfoCarriesTheProductVersion)
    {
        const juce::String product (ProductInfo::productName);
        const auto json = readEntry (product + ".vst3/Contents/Resources/moduleinfo.json");

        // A maker's bundle may come without one (the build accepts that with a warning).
        if (json.isEmpty() && ! QM_PAYLOAD_IS_DEMO)
            GTEST_SKIP() << "the maker's VST3 bundle carries no moduleinfo.json";

        // For the demo payload, the file must exist; only a maker's payload may omit it.
        ASSERT_TRUE (json.isNotEmpty());

        juce::var info;
        ASSERT_TRUE (juce::JSON::parse (json, info).wasOk());
        // Holds for any payload: the bundle's version must be the product version the installer is
        // built with.
        EXPECT_EQ (info.getProperty ("Version", {}).toString(), ProductInfo::productVersion);

        if (QM_PAYLOAD_IS_DEMO)
        {
            EXPECT_EQ (info.getProperty ("Version", {}).toString(), "1.0.0");

            // The demo's one class, as its factory reports it to hosts.
            const auto* classes = info.getProperty ("Classes", {}).getArray();
            ASSERT_NE (classes, nullptr);
            // Exactly one class, so an extra or missing class in the module info also fails.
            ASSERT_EQ (classes->size(), 1);
            EXPECT_EQ ((*classes)[0].getProperty ("CID", {}).toString(), "514D3530354761696E44656D6F565354");
            EXPECT_EQ ((*classes)[0].getProperty ("Name", {}).toString(), product);
            EXPECT_EQ ((*classes)[0].getProperty ("Version", {}).toString(), ProductInfo::productVersion);
        }
    }

    TEST (Resources, Lv2ManifestNamesTheBundledBinary)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();

        // The manifest refers to the binary by a relative URI, which must be the library file the
        // LV2 layout above lists.
        EXPECT_TRUE (readEntry ("QM-505.lv2/manifest.ttl").contains ("<libQM-505.so>"));
    }
}
