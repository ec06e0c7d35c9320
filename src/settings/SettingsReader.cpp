#include "settings/SettingsReader.h"

#include "install/PosixFiles.h"
#include "settings/FileHandle.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace
{
    /** Builds the element tree from the parser's callbacks, and stops the parser at the first
        thing a settings file may not hold: a document type declaration (and with it any entity
        definition), nesting deeper than the limit, or a name the tree cannot carry. */
    class TreeBuilder final
    {
    public:
        explicit TreeBuilder (XML_Parser parserToUse) : parser (parserToUse)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, onStart, onEnd);
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetCdataSectionHandler (parser, onStartCdata, onEndCdata);
            XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        }

        std::unique_ptr<juce::XmlElement> takeRoot() { return rejected ? nullptr : std::move (root); }

    private:
        static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        static void XMLCALL onStart (void* b, const XML_Char* name, const XML_Char** attributes) { of (b).open (name, attributes); }
        static void XMLCALL onEnd (void* b, const XML_Char*)                { of (b).close(); }
        static void XMLCALL onText (void* b, const XML_Char* s, int length) { of (b).text.append (s, (size_t) length); }
        static void XMLCALL onStartCdata (void* b)                          { of (b).flushText (false); }
        static void XMLCALL onEndCdata (void* b)                            { of (b).flushText (true); }
        static void XMLCALL onDoctype (void* b, const XML_Char*, const XML_Char*, const XML_Char*, int) { of (b).reject(); }

        void reject()
        {
            rejected = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void open (const char* name, const char** attributes)
        {
            if (rejected)
                return;

            flushText (false);

            // The parser's name rules are a little wider than those of the element tree.
            const auto tagName = juce::String::fromUTF8 (name);

            if ((int) openElements.size() >= SettingsReader::maxDepth || ! juce::XmlElement::isValidXmlName (tagName))
                return reject();

            auto element = std::make_unique<juce::XmlElement> (tagName);
            int count = 0;

            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            {
                const auto attributeName = juce::String::fromUTF8 (attribute[0]);

                if (++count > SettingsReader::maxAttributes || ! juce::XmlElement::isValidXmlName (attributeName))
                    return reject();

                element->setAttribute (attributeName, juce::String::fromUTF8 (attribute[1]));
            }

            openElements.push_back ({ std::move (element), {} });
        }

        void close()
        {
            // The parser still reports the end of an empty element whose start was rejected.
            if (rejected)
                return;

            flushText (false);
            auto closed = std::move (openElements.back());
            openElements.pop_back();

            // Appending walks the whole list of children; prepending from the back does not.
            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            if (openElements.empty())
                root = std::move (closed.element);
            else
                openElements.back().children.push_back (std::move (closed.element));
        }

        // As the framework's own reader does: runs of whitespace between elements are layout,
        // not content; a CDATA section is kept whatever it holds.
        void flushText (bool keepWhitespace)
        {
            if (rejected || text.empty())
                return;

            // Outside the root element the parser reports no text, so an element is open here.
            const auto content = juce::String::fromUTF8 (text.data(), (int) text.size());
            text.clear();

            if (keepWhitespace || content.containsNonWhitespaceChars())
                openElements.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
        }

        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        XML_Parser parser;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<OpenElement> openElements;
        std::string text;
        bool rejected = false;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
    };
}

std::unique_ptr<juce::XmlElement> SettingsReader::parse (const void* data, size_t size)
{
    if (size > maxFileSize)
        return {};

    // Naming the encoding overrides the document's own declaration: the file is UTF-8, and a
    // byte sequence that is not is an error rather than text in some other encoding.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());

    if (XML_Parse (parser.get(), static_cast<const char*> (data), (int) size, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> SettingsReader::read (const FilePath& file)
{
    // Non-blocking, so that a FIFO in the file's place cannot hold up the start.
    const FileHandle handle (PosixFiles::open (file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};

    if (! handle.isOpen() || PosixFiles::retryingInterrupted ([&] { return ::fstat (handle.get(), &info); }) != 0 || ! S_ISREG (info.st_mode) || info.st_size > (off_t) maxFileSize)
        return {};

    // One byte more than the cap tells a file that grew since fstat from one that fits.
    std::vector<char> bytes (maxFileSize + 1);
    size_t size = 0;

    while (size < bytes.size())
    {
        const auto count = ::read (handle.get(), bytes.data() + size, bytes.size() - size);

        if (count == 0)
            break;

        if (count < 0)
        {
            if (errno == EINTR)
                continue;

            return {};
        }

        size += (size_t) count;
    }

    return parse (bytes.data(), size);
}
