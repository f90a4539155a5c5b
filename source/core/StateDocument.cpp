#include "core/StateDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>

// What each check guards against, as JUCE 7.0.5's XmlDocument, XmlElement,
// ValueTree::fromXml and NamedValueSet read a document:
// - the parser returns an element cut inside its start or end tag as complete, without
//   an error (endsWithTag);
// - CharPointer_UTF8::isValidString lets overlong forms, surrogates and code points above
//   U+10FFFF through, and the string pool compares names by their decoded characters, so
//   a name in such bytes can save as other bytes than it was read from (isValidUtf8);
// - the parser recurses once per nesting level, with no limit: deep nesting overflows
//   the stack (isSafeMarkup);
// - it keeps reading after most errors, so a document it reads differently from a plain
//   walk can hide anything: entities other than character references run up to any ';'
//   past quotes and tags, a DOCTYPE's entities expand into elements, a processing
//   instruction inside an element never ends when text follows, and character
//   references turn into any 32-bit value, NUL, surrogates and values beyond Unicode
//   included, that then save as other text (isSafeMarkup, referenceLength);
// - the tree reader decodes every attribute whose name starts with "base64:" as a binary
//   block of the size its text gives before the first '.' ("-1." asks for SIZE_MAX bytes,
//   a large number allocates and clears that much) and strips the prefix, so a document
//   holding one could also save as another (isSafeMarkup);
// - the parser keeps an attribute written twice, and the tree then reads the first value
//   while a save writes the last; the number reading overflows an int on an exponent of
//   ten digits or more (hasUnusableProperties);
// - the tree state writes a restored value back only when its parameter changes, and
//   the text "nan" reads as a NaN, which would pass a parameter's range clamp
//   (setLegalValues).
// A save never writes anything these checks refuse.

namespace
{
const juce::Identifier idKey { "id" }, valueKey { "value" };

// The text getXmlFromBinary reads from a chunk: from byte 8 on, no more than the
// length field gives and the data holds, up to a zero byte. Empty without a usable header.
std::string_view chunkText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!", copyXmlToBinary's header

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != chunkMagic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto available = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

    if (available <= 0)
        return {};

    return { bytes + 8, strnlen (bytes + 8, (size_t) available) };
}

bool endsWithTag (std::string_view text)
{
    while (! text.empty() && juce::CharacterFunctions::isWhitespace (text.back()))
        text.remove_suffix (1);

    return ! text.empty() && text.back() == '>';
}

// UTF-8 as the Unicode standard defines it: shortest forms only, no surrogates, nothing
// above U+10FFFF, no sequence cut short.
bool isValidUtf8 (std::string_view text)
{
    for (size_t at = 0; at < text.size();)
    {
        const auto lead = (unsigned char) text[at];

        if (lead < 0x80)
        {
            ++at;
            continue;
        }

        // Continuation bytes are 80..BF; only the second byte of a sequence has a narrower
        // range, which rules out overlong forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        unsigned char secondMin = 0x80, secondMax = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)  length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)  length = 4;
        else                                    return false; // 80..C1, F5..FF

        if (lead == 0xe0)  secondMin = 0xa0;
        if (lead == 0xed)  secondMax = 0x9f;
        if (lead == 0xf0)  secondMin = 0x90;
        if (lead == 0xf4)  secondMax = 0x8f;

        if (text.size() - at < length)
            return false;

        for (size_t i = 1; i < length; ++i)
        {
            const auto byte = (unsigned char) text[at + i];

            if (byte < (i == 1 ? secondMin : 0x80) || byte > (i == 1 ? secondMax : 0xbf))
                return false;
        }

        at += length;
    }

    return true;
}

// A character reference must name a Unicode scalar value other than NUL.
bool isUsableCodePoint (long long codePoint)
{
    return codePoint > 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

// Length of the character reference at the start of text ("&amp;", "&#10;", "&#xA0;"),
// 0 for anything else.
size_t referenceLength (std::string_view text)
{
    for (const std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.substr (0, named.size()) == named)
            return named.size();

    const auto isHex = text.substr (0, 3) == "&#x";

    if (! isHex && text.substr (0, 2) != "&#")
        return 0;

    const auto first = isHex ? 3u : 2u;
    const auto base = isHex ? 16 : 10;
    constexpr size_t maxDigits = 7; // enough for U+10FFFF, and no overflow below
    long long codePoint = 0;
    auto end = first;

    for (; end < text.size() && end - first < maxDigits; ++end)
    {
        const auto c = (unsigned char) text[end];

        if (! (isHex ? std::isxdigit (c) : std::isdigit (c)))
            break;

        codePoint = codePoint * base + juce::CharacterFunctions::getHexDigitValue (c);
    }

    return end > first && end < text.size() && text[end] == ';' && isUsableCodePoint (codePoint) ? end + 1 : 0;
}

// Quoted or plain text that the parser reads exactly as this check does: no '<', and
// every '&' starting a character reference.
bool isPlainText (std::string_view text)
{
    for (auto at = text.find_first_of ("<&"); at != std::string_view::npos; at = text.find_first_of ("<&", at))
    {
        const auto length = text[at] == '&' ? referenceLength (text.substr (at)) : 0;

        if (length == 0)
            return false;

        at += length;
    }

    return true;
}

// Where a comment, CDATA section or processing instruction starting at 'open' ends:
// past its closing text; npos when unclosed; 0 when none starts there.
size_t endOfSkippedSpan (std::string_view text, size_t open)
{
    const std::pair<std::string_view, std::string_view> spans[] = {
        { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" },
    };

    for (const auto& [opener, closer] : spans)
        if (text.substr (open, opener.size()) == opener)
        {
            const auto end = text.find (closer, open + opener.size());
            return end == std::string_view::npos ? end : end + closer.size();
        }

    return 0;
}

// Walks the markup as JUCE's parser will and refuses what would harm it: nesting deeper
// than maxDepth, a processing instruction inside an element, a DOCTYPE, and "base64:" in
// a tag outside its quoted values (where an attribute name starting so would be read as
// binary). As the parser keeps reading after an error, anything it might read differently
// from this walk is refused too: '<' inside a tag, entities other than character
// references, anything unclosed.
bool isSafeMarkup (std::string_view text, int maxDepth)
{
    constexpr std::string_view binaryPrefix { "base64:" };
    int depth = 0;
    size_t at = 0;

    for (auto open = text.find ('<'); open != std::string_view::npos; open = text.find ('<', at))
    {
        if (! isPlainText (text.substr (at, open - at)))
            return false;

        if (const auto end = endOfSkippedSpan (text, open); end != 0)
        {
            if (end == std::string_view::npos || (depth > 0 && text[open + 1] == '?'))
                return false;

            at = end;
            continue;
        }

        if (text.substr (open, 2) == "<!")
            return false;

        // A tag: up to its '>', skipping quoted attribute values.
        auto end = open + 1;

        for (; end < text.size() && text[end] != '>'; ++end)
        {
            if (text[end] == '"' || text[end] == '\'')
            {
                const auto quote = text.find (text[end], end + 1);

                if (quote == std::string_view::npos || ! isPlainText (text.substr (end + 1, quote - end - 1)))
                    return false;

                end = quote;
            }
            else if (text[end] == '<' || text[end] == '&' || text.substr (end, binaryPrefix.size()) == binaryPrefix)
            {
                return false;
            }
        }

        if (end == text.size())
            return false;

        if (text[open + 1] == '/')
            depth = std::max (0, depth - 1);
        else if (text[end - 1] != '/' && ++depth > maxDepth)
            return false;

        at = end + 1;
    }

    return isPlainText (text.substr (at));
}

bool isParseableDocument (std::string_view text)
{
    constexpr int maxNesting = 64; // our own documents are two levels deep

    return endsWithTag (text) && isValidUtf8 (text) && isSafeMarkup (text, maxNesting);
}

// An exponent of ten or more digits overflows the int that JUCE's number reading
// (CharacterFunctions::readDoubleValue) gathers it in, which is undefined behaviour.
bool hasOverlongExponent (const juce::String& text)
{
    constexpr int maxDigits = 9;

    for (auto at = text.indexOfAnyOf ("eE"); at >= 0; at = text.indexOfAnyOf ("eE", at + 1))
    {
        auto digit = text.getCharPointer() + at + 1;

        if (*digit == '+' || *digit == '-')
            ++digit;

        while (*digit == '0')
            ++digit;

        int numDigits = 0;

        for (; digit.isDigit(); ++digit)
            if (++numDigits > maxDigits)
                return true;
    }

    return false;
}

// Attributes written twice in one element, and values no number reading may see.
bool hasUnusableProperties (const juce::ValueTree& node)
{
    std::set<juce::String> names;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        if (! names.insert (name.toString()).second || hasOverlongExponent (node[name].toString()))
            return true;
    }

    for (const auto& child : node)
        if (hasUnusableProperties (child))
            return true;

    return false;
}

// The framework writes a parameter's value back into its child only when the parameter
// changes; a text that reads as another value than the parameter takes would stay in the
// tree or go, depending on what the instance held before, and a save after the restore
// would not save as itself. So every child that names a parameter gets the value the
// parameter will take: its "value" read as a float, "nan" and text that is no number as
// 0, moved to the nearest legal value (a NaN would also pass the range clamp).
void setLegalValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
        if (const auto* value = child.getPropertyPointer (valueKey))
            if (const auto* parameter = parameters.getParameter (child[idKey].toString()))
            {
                const auto number = static_cast<float> (*value);
                const auto legal = parameter->getNormalisableRange().snapToLegalValue (std::isnan (number) ? 0.0f : number);
                child.setProperty (valueKey, (double) legal, nullptr);
            }
}

juce::ValueTree readCheckedDocument (std::string_view xmlText, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! isParseableDocument (xmlText))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (xmlText.data(), (int) xmlText.size()));

    if (xml == nullptr || ! xml->hasTagName (parameterTreeType))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (hasUnusableProperties (tree))
        return {};

    setLegalValues (tree, parameters);
    return tree;
}

// No exception may reach the host: the checks refuse what the framework would throw on,
// and running out of memory on a huge document or file refuses it too.
template <typename Read>
juce::ValueTree readOrRefuse (Read&& read)
{
    try
    {
        return read();
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace

juce::ValueTree readStateDocument (std::string_view xmlText, const juce::AudioProcessorValueTreeState& parameters)
{
    return readOrRefuse ([&] { return readCheckedDocument (xmlText, parameters); });
}

juce::ValueTree readStateChunk (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
{
    auto tree = readStateDocument (chunkText (data, sizeInBytes), parameters);

    // A child without a value gives its parameter the default; written down for the same
    // reason as the legal values above.
    for (auto child : tree)
        if (! child.hasProperty (valueKey))
            if (const auto* parameter = parameters.getParameter (child[idKey].toString()))
                child.setProperty (valueKey, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);

    return tree;
}

juce::ValueTree readStateFile (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
{
    return readOrRefuse ([&] { return readCheckedDocument (file.loadFileAsString().toStdString(), parameters); });
}
