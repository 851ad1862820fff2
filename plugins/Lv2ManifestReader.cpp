#include "plugins/Lv2ManifestReader.h"

namespace
{
const char* const lv2PluginClass = "http://lv2plug.in/ns/lv2core#Plugin";
const char* const rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

struct Token
{
    enum class Kind { iri, prefixedName, literal, punctuation, word };

    Kind kind;
    juce::String text;
};

bool isPunctuation (juce::juce_wchar c)
{
    return c == '.' || c == ';' || c == ',' || c == '[' || c == ']' || c == '(' || c == ')';
}

std::vector<Token> tokenise (const juce::String& text)
{
    std::vector<Token> tokens;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            ++p;
        }
        else if (c == '#')
        {
            while (! p.isEmpty() && *p != '\n')
                ++p;
        }
        else if (c == '<')
        {
            juce::String iri;

            for (++p; ! p.isEmpty() && *p != '>'; ++p)
                iri += *p;

            if (! p.isEmpty())
                ++p;

            tokens.push_back ({ Token::Kind::iri, iri });
        }
        else if (c == '"' || c == '\'')
        {
            // Short or long ("""…""") string; escapes skip the next character.
            const auto quote = c;
            auto rest = p;
            const bool isLong = *(rest + 1) == quote && *(rest + 2) == quote;
            p += isLong ? 3 : 1;

            while (! p.isEmpty())
            {
                if (*p == '\\')
                {
                    ++p;
                    if (! p.isEmpty())
                        ++p;
                    continue;
                }

                if (*p == quote && (! isLong || (*(p + 1) == quote && *(p + 2) == quote)))
                {
                    p += isLong ? 3 : 1;
                    break;
                }

                ++p;
            }

            // A language tag or datatype belongs to the literal.
            if (*p == '@')
                while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p) && ! isPunctuation (*p))
                    ++p;
            else if (*p == '^' && *(p + 1) == '^')
            {
                p += 2;

                if (*p == '<')
                    while (! p.isEmpty() && *p++ != '>') {}
                else
                    while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p) && ! isPunctuation (*p))
                        ++p;
            }

            tokens.push_back ({ Token::Kind::literal, {} });
        }
        else if (isPunctuation (c) && ! (c == '.' && juce::CharacterFunctions::isDigit (*(p + 1))))
        {
            tokens.push_back ({ Token::Kind::punctuation, juce::String::charToString (c) });
            ++p;
        }
        else
        {
            juce::String word;

            while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p)
                   && *p != '<' && *p != '"' && *p != '#'
                   && ! (isPunctuation (*p) && *p != '.'))
            {
                word += *p;
                ++p;
            }

            // A statement's closing dot may touch the last name ("lv2:Plugin.").
            int trailingDots = 0;

            while (word.endsWithChar ('.'))
            {
                word = word.dropLastCharacters (1);
                ++trailingDots;
            }

            if (word.isNotEmpty())
            {
                const bool isName = word.containsChar (':') && ! word.startsWithChar ('@');
                tokens.push_back ({ isName ? Token::Kind::prefixedName : Token::Kind::word, word });
            }

            for (int i = 0; i < trailingDots; ++i)
                tokens.push_back ({ Token::Kind::punctuation, "." });
        }
    }

    return tokens;
}

juce::String resolve (const juce::String& iri, const juce::String& base)
{
    const auto colon = iri.indexOfChar (':');
    const auto slash = iri.indexOfChar ('/');

    if (colon > 0 && (slash < 0 || colon < slash))
        return iri;                                              // absolute

    if (iri.startsWithChar ('#') || iri.isEmpty())
        return base.upToFirstOccurrenceOf ("#", false, false) + iri;

    return base.upToLastOccurrenceOf ("/", true, false) + iri;
}

class Parser
{
public:
    Parser (std::vector<Token> t, juce::String b) : tokens (std::move (t)), base (std::move (b)) {}

    juce::StringArray run()
    {
        while (pos < tokens.size())
        {
            const auto& token = tokens[pos];

            if (token.kind == Token::Kind::word && (token.text == "@prefix" || token.text.equalsIgnoreCase ("PREFIX")))
                readPrefix (token.text.startsWithChar ('@'));
            else if (token.kind == Token::Kind::word && (token.text == "@base" || token.text.equalsIgnoreCase ("BASE")))
                readBase (token.text.startsWithChar ('@'));
            else
                readStatement();
        }

        return plugins;
    }

private:
    const Token* peek() const   { return pos < tokens.size() ? &tokens[pos] : nullptr; }

    bool isPunct (const char* text) const
    {
        auto* t = peek();
        return t != nullptr && t->kind == Token::Kind::punctuation && t->text == text;
    }

    void readPrefix (bool needsDot)
    {
        ++pos;

        if (pos + 1 < tokens.size() && tokens[pos + 1].kind == Token::Kind::iri)
        {
            prefixes.set (tokens[pos].text.upToFirstOccurrenceOf (":", false, false),
                          resolve (tokens[pos + 1].text, base));
            pos += 2;
        }

        if (needsDot && isPunct ("."))
            ++pos;
    }

    void readBase (bool needsDot)
    {
        ++pos;

        if (auto* t = peek(); t != nullptr && t->kind == Token::Kind::iri)
        {
            base = resolve (t->text, base);
            ++pos;
        }

        if (needsDot && isPunct ("."))
            ++pos;
    }

    juce::String expand (const Token& token) const
    {
        if (token.kind == Token::Kind::iri)
            return resolve (token.text, base);

        if (token.kind == Token::Kind::prefixedName)
        {
            const auto prefix = token.text.upToFirstOccurrenceOf (":", false, false);

            if (prefixes.containsKey (prefix))
                return prefixes[prefix] + token.text.fromFirstOccurrenceOf (":", false, false);
        }

        return {};
    }

    /** Skips one term: an IRI, name, literal, or a whole [ … ] / ( … ) group. */
    void skipTerm()
    {
        if (isPunct ("[") || isPunct ("("))
        {
            int depth = 0;

            do
            {
                if (isPunct ("[") || isPunct ("("))
                    ++depth;
                else if (isPunct ("]") || isPunct (")"))
                    --depth;

                ++pos;
            }
            while (depth > 0 && pos < tokens.size());
        }
        else
        {
            ++pos;
        }
    }

    void readStatement()
    {
        const auto* subjectToken = peek();
        const bool namedSubject = subjectToken->kind == Token::Kind::iri || subjectToken->kind == Token::Kind::prefixedName;
        const auto subject = namedSubject ? expand (*subjectToken) : juce::String();

        skipTerm();

        // predicate object (, object)* (; predicate object …)* .
        while (pos < tokens.size() && ! isPunct ("."))
        {
            if (isPunct (";"))
            {
                ++pos;
                continue;
            }

            const auto& predicate = tokens[pos];
            const bool isType = (predicate.kind == Token::Kind::word && predicate.text == "a")
                             || expand (predicate) == rdfType;
            ++pos;

            while (pos < tokens.size())
            {
                if (auto* object = peek(); isType && subject.isNotEmpty()
                                           && (object->kind == Token::Kind::iri || object->kind == Token::Kind::prefixedName)
                                           && expand (*object) == lv2PluginClass)
                    plugins.addIfNotAlreadyThere (subject);

                skipTerm();

                if (! isPunct (","))
                    break;

                ++pos;
            }

            if (! isPunct (";") && ! isPunct ("."))
            {
                // Malformed: resynchronise at the next statement end.
                while (pos < tokens.size() && ! isPunct ("."))
                    ++pos;
            }
        }

        ++pos;
    }

    std::vector<Token> tokens;
    size_t pos = 0;
    juce::String base;
    juce::StringPairArray prefixes { false };
    juce::StringArray plugins;
};
} // namespace

juce::StringArray Lv2ManifestReader::findPluginUris (const juce::String& turtle, const juce::String& baseUri)
{
    return Parser (tokenise (turtle), baseUri).run();
}

juce::StringArray Lv2ManifestReader::findPluginUrisInBundle (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return {};

    const auto base = juce::URL (bundle).toString (false);
    return findPluginUris (manifest.loadFileAsString(), base.endsWithChar ('/') ? base : base + "/");
}
