/*
 * Finds which files an LV2 bundle's Turtle names as plug-in and interface binaries. readBundle
 * reads manifest.ttl and then the bundle's other .ttl files through readWhole. Each text goes to
 * parse, which pulls tokens from Tokens and tracks the place in the current statement, one level
 * per open blank node. parse records IRI objects of the two binary predicates. Prefixes are kept
 * per document. resolve then turns each recorded IRI into a file, and duplicates are dropped.
 */
#include "install/Lv2Manifest.h"

#include "install/PosixFiles.h"
#include "install/Utf8Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <optional>

namespace
{
    // Predicates are compared after expansion, so both `lv2:binary` with the usual prefix and the
    // written-out IRI match.
    const std::string lv2Binary { "http://lv2plug.in/ns/lv2core#binary" },
                      uiBinary { "http://lv2plug.in/ns/extensions/ui#binary" };

    struct Token
    {
        // `end` is the default, so a default-built Token is what next returns at the end of input.
        enum class Kind { end, iri, name, literal, punctuation, prefixDirective };

        Kind kind = Kind::end;
        std::string text;
    };

    bool isDelimiter (char c)
    {
        // Quotes and '#' are in the set, so a bare word stops where a literal or comment begins.
        return std::strchr (" \t\r\n;,[]()<>\"'#", c) != nullptr;
    }

    /** Cuts a document into the tokens the statements above are made of. */
    class Tokens
    {
    public:
        // The text is only pointed to: it must outlive the tokenizer.
        Tokens (const char* data, size_t size) : text (data), length (size) {}

        Token next()
        {
            skipBlanks();

            if (at >= length)
                return {};

            const auto c = text[at];

            if (c == '<')
            {
                const auto start = ++at;

                // The IRI's text excludes the angle brackets. An IRI cut by a line end ends there,
                // and the line end is passed over as if it were '>'.
                while (at < length && text[at] != '>' && text[at] != '\n')
                    ++at;

                Token token { Token::Kind::iri, std::string (text + start, at - start) };
                ++at;
                return token;
            }

            if (c == '"' || c == '\'')
            {
                skipLiteral (c);
                // The literal's content is dropped: only IRIs can name a binary.
                return { Token::Kind::literal, {} };
            }

            if (std::strchr (";,[]()", c) != nullptr)
                return { Token::Kind::punctuation, std::string (1, text[at++]) };

            // A name, a number, a keyword or a directive: up to a delimiter, or a '.' that ends
            // the statement (one followed by a blank, a delimiter or the end).
            const auto start = at;

            while (at < length && ! isDelimiter (text[at])
                   && ! (text[at] == '.' && (at + 1 >= length || isDelimiter (text[at + 1]))))
                ++at;

            // Here the character is a '.' that ends a statement, or a delimiter not handled above
            // such as '>'. Either way it becomes one-character punctuation.
            if (at == start)   // a lone '.'
                return { Token::Kind::punctuation, std::string (1, text[at++]) };

            // Example: `ex:a.b` stays one name because its '.' is followed by 'b', while in `<x> a
            // lv2:Plugin .` the final '.' is a token of its own.
            std::string word (text + start, at - start);

            // Both the Turtle and SPARQL spellings are accepted. The Turtle form's closing '.'
            // arrives later as ordinary punctuation and just ends a statement.
            if (word == "@prefix" || word == "PREFIX" || word == "prefix")
                return { Token::Kind::prefixDirective, {} };

            return { Token::Kind::name, std::move (word) };
        }

    private:
        void skipBlanks()
        {
            while (at < length)
            {
                if (text[at] == '#')
                    while (at < length && text[at] != '\n')
                        ++at;
                else if (std::strchr (" \t\r\n", text[at]) != nullptr)
                    ++at;
                else
                    return;
            }
        }

        void skipLiteral (char quote)
        {
            // `at` is on the opening quote. Three quotes in a row start a long literal that may
            // span lines. A short literal ends at its quote or at a line end.
            const auto isLong = at + 2 < length && text[at + 1] == quote && text[at + 2] == quote;
            at += isLong ? 3 : 1;

            while (at < length)
            {
                // A backslash skips the character after it, so an escaped quote does not end the
                // literal.
                if (text[at] == '\\')
                    at += 2;
                else if (isLong && at + 2 < length && text[at] == quote && text[at + 1] == quote && text[at + 2] == quote)
                    { at += 3; break; }
                else if (! isLong && (text[at] == quote || text[at] == '\n'))
                    { ++at; break; }
                else
                    ++at;
            }

            // A language tag or a datatype after the literal is a name of its own: passed over.
            while (at < length && ! isDelimiter (text[at]) && text[at] != '.')
                ++at;
        }

        const char* text;
        size_t length, at = 0;
    };

    /** Where the reader is in a statement, one level per blank node. */
    enum class Expect { subject, predicate, object, separator };

    // Returns true whenever the file opened as a regular file within the limit, even if reading
    // stopped early; the text then holds only what was read. The caller's string is reused across
    // files.
    bool readWhole (const juce::File& file, std::string& into)
    {
        const auto fd = PosixFiles::open (FilePath { file }, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return false;

        struct stat info {};
        // The checks are made on the opened descriptor, so the file checked is the file read.
        auto ok = PosixFiles::retryingInterrupted ([&] { return ::fstat (fd, &info); }) == 0 && S_ISREG (info.st_mode) && (uint64_t) info.st_size <= Lv2Manifest::maxBytes;

        if (ok)
        {
            into.resize ((size_t) info.st_size);
            size_t done = 0;

            while (done < into.size())
            {
                const auto got = ::read (fd, into.data() + done, into.size() - done);

                // A read interrupted by a signal is tried again instead of ending the file early.
                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                done += (size_t) got;
            }

            into.resize (done);
        }

        ::close (fd);
        return ok;
    }

    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
}

void Lv2Manifest::parse (const char* data, size_t size, bool readPlugins, Binaries& into)
{
    Tokens tokens { data, size };
    std::map<std::string, std::string> prefixes;
    // Each level pairs what comes next with the predicate in force at that level.
    std::vector<std::pair<Expect, std::string>> levels { { Expect::subject, {} } };   // and each level's predicate

    const auto expand = [&prefixes] (const Token& token) -> std::string
    {
        if (token.kind == Token::Kind::iri)
            return token.text;

        const auto colon = token.text.find (':');

        if (colon == std::string::npos)
            return {};

        const auto found = prefixes.find (token.text.substr (0, colon));
        return found != prefixes.end() ? found->second + token.text.substr (colon + 1) : std::string();
    };

    // After a term in subject or object place, what comes next.
    const auto afterTerm = [] (Expect expect)
    {
        return expect == Expect::subject ? Expect::predicate : Expect::separator;
    };

    for (auto token = tokens.next(); token.kind != Token::Kind::end; token = tokens.next())
    {
        auto& [expect, predicate] = levels.back();

        if (token.kind == Token::Kind::prefixDirective)
        {
            const auto name = tokens.next();
            const auto iri = tokens.next();

            // A directive not in the form `name: <iri>` ends the whole document. Binaries already
            // added stay.
            if (name.kind != Token::Kind::name || iri.kind != Token::Kind::iri || name.text.back() != ':')
                return;   // not Turtle this reader knows

            // A prefix declared again replaces the earlier one for the rest of the document.
            prefixes[name.text.substr (0, name.text.size() - 1)] = iri.text;
            continue;
        }

        if (token.kind == Token::Kind::punctuation)
        {
            const auto c = token.text[0];

            if (c == '[' && (expect == Expect::subject || expect == Expect::object))
            {
                // Nesting past maxDepth ends the document, keeping what was found.
                if (levels.size() >= maxDepth)
                    return;

                // The outer level moves on before the push, because the push can move the levels
                // and leave `expect` referring to freed memory.
                expect = afterTerm (expect);
                levels.push_back ({ Expect::predicate, {} });
            }
            else if (c == ']' && levels.size() > 1)
            {
                levels.pop_back();
            }
            else if (c == '(')
            {
                // A collection is one term: its items are not binaries.
                for (auto depth = 1; depth > 0;)
                {
                    const auto inner = tokens.next();

                    if (inner.kind == Token::Kind::end)
                        return;

                    if (inner.kind == Token::Kind::punctuation)
                        depth += inner.text == "(" ? 1 : inner.text == ")" ? -1 : 0;
                }

                expect = afterTerm (expect);
            }
            else if (c == ',')
            {
                expect = Expect::object;
            }
            else if (c == ';')
            {
                expect = Expect::predicate;
            }
            else if (c == '.')
            {
                // A '.' closes any blank nodes left open, and the next token starts a new
                // statement.
                levels.resize (1);
                levels.back().first = Expect::subject;
            }

            continue;
        }

        switch (expect)
        {
            case Expect::subject:
                // The subject's value is never kept: only predicates and objects decide what is
                // recorded.
                expect = Expect::predicate;
                break;

            case Expect::predicate:
                // `a` is the RDF type keyword. Clearing the predicate makes sure its objects are
                // never taken as binaries.
                predicate = token.kind == Token::Kind::name && token.text == "a" ? std::string() : expand (token);
                expect = Expect::object;
                break;

            case Expect::object:
                if (token.kind == Token::Kind::iri || token.kind == Token::Kind::name)
                {
                    // A prefixed-name object becomes empty and is not recorded; only a written-out
                    // IRI names a binary.
                    const auto object = token.kind == Token::Kind::iri ? token.text : std::string();

                    // With `readPlugins` clear, lv2:binary objects fall through and are not added.
                    // Duplicates are kept here; readBundle removes them.
                    if (! object.empty() && predicate == lv2Binary && readPlugins)
                        into.plugins.push_back (object);
                    else if (! object.empty() && predicate == uiBinary)
                        into.interfaces.push_back (object);
                }

                expect = Expect::separator;
                break;

            case Expect::separator:
                break;   // not Turtle this reader knows: passed over
        }
    }
}

std::optional<juce::File> Lv2Manifest::resolve (const juce::File& bundle, const std::string& iri)
{
    auto path = iri;
    const auto isFileIri = path.rfind ("file://", 0) == 0;

    if (isFileIri)
        path = path.substr (7);
    else if (const auto colon = path.find (':'); colon != std::string::npos && path.find ('/') > colon)
        return {};   // another scheme

    std::string decoded;

    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] != '%')
        {
            decoded += path[i];
            continue;
        }

        // An escape needs two hex digits after the '%'. Example: `%20` decodes to a space; `%2` at
        // the end, a non-hex digit or `%00` gives none.
        const auto high = i + 2 < path.size() ? hexValue (path[i + 1]) : -1;
        const auto low = i + 2 < path.size() ? hexValue (path[i + 2]) : -1;

        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return {};

        decoded += (char) (high * 16 + low);
        i += 2;
    }

    // Only a name the system could take, held as text safely: the framework's strings walk
    // bytes that are not UTF-8 past their end, and a path longer than the system allows names
    // nothing.
    if (decoded.empty() || (isFileIri && decoded.front() != '/') || decoded.size() >= PATH_MAX
         || ! Utf8Text::isValid (decoded) || decoded.find ('\0') != std::string::npos)
        return {};

    const auto name = juce::String::fromUTF8 (decoded.data(), (int) decoded.size());
    // A decoded name starting with '/' is taken as absolute, even in a relative IRI. Any other
    // name is taken inside the bundle.
    return decoded.front() == '/' ? juce::File (name) : bundle.getChildFile (name);
}

Lv2Manifest::Files Lv2Manifest::readBundle (const juce::File& bundle)
{
    Binaries named;
    std::string text;

    // If manifest.ttl cannot be read, no plug-in binaries are found, but interfaces from the other
    // files still are.
    if (readWhole (bundle.getChildFile ("manifest.ttl"), text))
        parse (text.data(), text.size(), true, named);

    // The interfaces are often described in a file of their own that the manifest points to.
    auto files = 0;

    // Only the bundle's own folder is searched, not its subfolders. manifest.ttl is counted toward
    // maxFiles even though it is not parsed again.
    for (const auto& entry : juce::RangedDirectoryIterator (bundle, false, "*.ttl", juce::File::findFiles))
    {
        if (++files > maxFiles)
            break;

        if (entry.getFile().getFileName() != "manifest.ttl" && readWhole (entry.getFile(), text))
            parse (text.data(), text.size(), false, named);
    }

    Files result;

    // IRIs that resolve to nothing are dropped. Two IRIs that name the same file give one entry.
    for (const auto& iri : named.plugins)
        if (const auto file = resolve (bundle, iri))
            result.plugins.addIfNotAlreadyThere (*file);

    for (const auto& iri : named.interfaces)
        if (const auto file = resolve (bundle, iri))
            result.interfaces.addIfNotAlreadyThere (*file);

    return result;
}
