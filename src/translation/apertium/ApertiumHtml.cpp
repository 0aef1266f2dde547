/*
 * Packs a batch of texts into one HTML document with a numbered paragraph for each, and reads the
 * translator's answer back into a list in the same order. The paragraph number is the text's
 * index, which is what ties an answer to its source. Writer and reader share the tag constants,
 * and the reader accepts exactly that shape or reports a fault with no texts. Character references
 * in the answer are decoded paragraph by paragraph. Tidying blanks is a separate step on a single
 * translation, which the reader does not call.
 */
#include "translation/apertium/ApertiumHtml.h"

#include <QStringDecoder>

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name is a null-terminated UTF-16 literal without the "&" and ";" around it; its length is
// measured when a QStringView is made of it.
struct NamedEntity {
    const char16_t* name;
    char32_t codePoint;
};

// Sorted by name in code-unit order, for the binary search below.
constexpr NamedEntity kNamedEntities[] = {
    {u"AElig", 0xC6}, {u"Aacute", 0xC1}, {u"Acirc", 0xC2}, {u"Agrave", 0xC0}, {u"Alpha", 0x391}, {u"Aring", 0xC5},
    {u"Atilde", 0xC3}, {u"Auml", 0xC4}, {u"Beta", 0x392}, {u"Ccedil", 0xC7}, {u"Chi", 0x3A7}, {u"Dagger", 0x2021},
    {u"Delta", 0x394}, {u"ETH", 0xD0}, {u"Eacute", 0xC9}, {u"Ecirc", 0xCA}, {u"Egrave", 0xC8}, {u"Epsilon", 0x395},
    {u"Eta", 0x397}, {u"Euml", 0xCB}, {u"Gamma", 0x393}, {u"Iacute", 0xCD}, {u"Icirc", 0xCE}, {u"Igrave", 0xCC},
    {u"Iota", 0x399}, {u"Iuml", 0xCF}, {u"Kappa", 0x39A}, {u"Lambda", 0x39B}, {u"Mu", 0x39C}, {u"Ntilde", 0xD1},
    {u"Nu", 0x39D}, {u"OElig", 0x152}, {u"Oacute", 0xD3}, {u"Ocirc", 0xD4}, {u"Ograve", 0xD2}, {u"Omega", 0x3A9},
    {u"Omicron", 0x39F}, {u"Oslash", 0xD8}, {u"Otilde", 0xD5}, {u"Ouml", 0xD6}, {u"Phi", 0x3A6}, {u"Pi", 0x3A0},
    {u"Prime", 0x2033}, {u"Psi", 0x3A8}, {u"Rho", 0x3A1}, {u"Scaron", 0x160}, {u"Sigma", 0x3A3}, {u"THORN", 0xDE},
    {u"Tau", 0x3A4}, {u"Theta", 0x398}, {u"Uacute", 0xDA}, {u"Ucirc", 0xDB}, {u"Ugrave", 0xD9},
    {u"Upsilon", 0x3A5}, {u"Uuml", 0xDC}, {u"Xi", 0x39E}, {u"Yacute", 0xDD}, {u"Yuml", 0x178}, {u"Zeta", 0x396},
    {u"aacute", 0xE1}, {u"acirc", 0xE2}, {u"acute", 0xB4}, {u"aelig", 0xE6}, {u"agrave", 0xE0},
    {u"alefsym", 0x2135}, {u"alpha", 0x3B1}, {u"amp", 0x26}, {u"and", 0x2227}, {u"ang", 0x2220}, {u"apos", 0x27},
    {u"aring", 0xE5}, {u"asymp", 0x2248}, {u"atilde", 0xE3}, {u"auml", 0xE4}, {u"bdquo", 0x201E}, {u"beta", 0x3B2},
    {u"brvbar", 0xA6}, {u"bull", 0x2022}, {u"cap", 0x2229}, {u"ccedil", 0xE7}, {u"cedil", 0xB8}, {u"cent", 0xA2},
    {u"chi", 0x3C7}, {u"circ", 0x2C6}, {u"clubs", 0x2663}, {u"cong", 0x2245}, {u"copy", 0xA9}, {u"crarr", 0x21B5},
    {u"cup", 0x222A}, {u"curren", 0xA4}, {u"dArr", 0x21D3}, {u"dagger", 0x2020}, {u"darr", 0x2193}, {u"deg", 0xB0},
    {u"delta", 0x3B4}, {u"diams", 0x2666}, {u"divide", 0xF7}, {u"eacute", 0xE9}, {u"ecirc", 0xEA},
    {u"egrave", 0xE8}, {u"empty", 0x2205}, {u"emsp", 0x2003}, {u"ensp", 0x2002}, {u"epsilon", 0x3B5},
    {u"equiv", 0x2261}, {u"eta", 0x3B7}, {u"eth", 0xF0}, {u"euml", 0xEB}, {u"euro", 0x20AC}, {u"exist", 0x2203},
    {u"fnof", 0x192}, {u"forall", 0x2200}, {u"frac12", 0xBD}, {u"frac14", 0xBC}, {u"frac34", 0xBE},
    {u"frasl", 0x2044}, {u"gamma", 0x3B3}, {u"ge", 0x2265}, {u"gt", 0x3E}, {u"hArr", 0x21D4}, {u"harr", 0x2194},
    {u"hearts", 0x2665}, {u"hellip", 0x2026}, {u"iacute", 0xED}, {u"icirc", 0xEE}, {u"iexcl", 0xA1},
    {u"igrave", 0xEC}, {u"image", 0x2111}, {u"infin", 0x221E}, {u"int", 0x222B}, {u"iota", 0x3B9},
    {u"iquest", 0xBF}, {u"isin", 0x2208}, {u"iuml", 0xEF}, {u"kappa", 0x3BA}, {u"lArr", 0x21D0},
    {u"lambda", 0x3BB}, {u"lang", 0x2329}, {u"laquo", 0xAB}, {u"larr", 0x2190}, {u"lceil", 0x2308},
    {u"ldquo", 0x201C}, {u"le", 0x2264}, {u"lfloor", 0x230A}, {u"lowast", 0x2217}, {u"loz", 0x25CA},
    {u"lrm", 0x200E}, {u"lsaquo", 0x2039}, {u"lsquo", 0x2018}, {u"lt", 0x3C}, {u"macr", 0xAF}, {u"mdash", 0x2014},
    {u"micro", 0xB5}, {u"middot", 0xB7}, {u"minus", 0x2212}, {u"mu", 0x3BC}, {u"nabla", 0x2207}, {u"nbsp", 0xA0},
    {u"ndash", 0x2013}, {u"ne", 0x2260}, {u"ni", 0x220B}, {u"not", 0xAC}, {u"notin", 0x2209}, {u"nsub", 0x2284},
    {u"ntilde", 0xF1}, {u"nu", 0x3BD}, {u"oacute", 0xF3}, {u"ocirc", 0xF4}, {u"oelig", 0x153}, {u"ograve", 0xF2},
    {u"oline", 0x203E}, {u"omega", 0x3C9}, {u"omicron", 0x3BF}, {u"oplus", 0x2295}, {u"or", 0x2228},
    {u"ordf", 0xAA}, {u"ordm", 0xBA}, {u"oslash", 0xF8}, {u"otilde", 0xF5}, {u"otimes", 0x2297}, {u"ouml", 0xF6},
    {u"para", 0xB6}, {u"part", 0x2202}, {u"permil", 0x2030}, {u"perp", 0x22A5}, {u"phi", 0x3C6}, {u"pi", 0x3C0},
    {u"piv", 0x3D6}, {u"plusmn", 0xB1}, {u"pound", 0xA3}, {u"prime", 0x2032}, {u"prod", 0x220F}, {u"prop", 0x221D},
    {u"psi", 0x3C8}, {u"quot", 0x22}, {u"rArr", 0x21D2}, {u"radic", 0x221A}, {u"rang", 0x232A}, {u"raquo", 0xBB},
    {u"rarr", 0x2192}, {u"rceil", 0x2309}, {u"rdquo", 0x201D}, {u"real", 0x211C}, {u"reg", 0xAE},
    {u"rfloor", 0x230B}, {u"rho", 0x3C1}, {u"rlm", 0x200F}, {u"rsaquo", 0x203A}, {u"rsquo", 0x2019},
    {u"sbquo", 0x201A}, {u"scaron", 0x161}, {u"sdot", 0x22C5}, {u"sect", 0xA7}, {u"shy", 0xAD}, {u"sigma", 0x3C3},
    {u"sigmaf", 0x3C2}, {u"sim", 0x223C}, {u"spades", 0x2660}, {u"sub", 0x2282}, {u"sube", 0x2286},
    {u"sum", 0x2211}, {u"sup", 0x2283}, {u"sup1", 0xB9}, {u"sup2", 0xB2}, {u"sup3", 0xB3}, {u"supe", 0x2287},
    {u"szlig", 0xDF}, {u"tau", 0x3C4}, {u"there4", 0x2234}, {u"theta", 0x3B8}, {u"thetasym", 0x3D1},
    {u"thinsp", 0x2009}, {u"thorn", 0xFE}, {u"tilde", 0x2DC}, {u"times", 0xD7}, {u"trade", 0x2122},
    {u"uArr", 0x21D1}, {u"uacute", 0xFA}, {u"uarr", 0x2191}, {u"ucirc", 0xFB}, {u"ugrave", 0xF9}, {u"uml", 0xA8},
    {u"upsih", 0x3D2}, {u"upsilon", 0x3C5}, {u"uuml", 0xFC}, {u"weierp", 0x2118}, {u"xi", 0x3BE},
    {u"yacute", 0xFD}, {u"yen", 0xA5}, {u"yuml", 0xFF}, {u"zeta", 0x3B6}, {u"zwj", 0x200D}, {u"zwnj", 0x200C},
};

// Longest name of the table ("thetasym") with room to spare: a longer run
// before ";" is no reference.
constexpr qsizetype kLongestReference = 12;

// The reader compares these literally, so an answer with another attribute, other quotes or other
// spacing inside the tag is malformed.
constexpr QStringView kOpenPrefix = u"<p id=\"";
constexpr QStringView kOpenSuffix = u"\">";
constexpr QStringView kClose = u"</p>";

// The binary search relies on the table's order, in which capitals come before small letters; an
// entry put in the wrong place may not be found. Case counts, as "Dagger" and "dagger" are
// different characters.
std::optional<char32_t> namedEntity(QStringView name) {
    const auto found = std::lower_bound(std::begin(kNamedEntities), std::end(kNamedEntities), name,
                                        [](const NamedEntity& entity, QStringView wanted) {
                                            return QStringView(entity.name).compare(wanted) < 0;
                                        });
    // The search returns the first name that is not less than the wanted one, so equality must
    // still be checked: "am" lands on "amp".
    if (found == std::end(kNamedEntities) || QStringView(found->name) != name)
        return std::nullopt;
    return found->codePoint;
}

// The code point of a numeric reference's digits, or none when they are no
// number in the base.
std::optional<char32_t> numericReference(QStringView digits, int base) {
    if (digits.isEmpty())
        return std::nullopt;
    // At the cap of 0x110000, one more hexadecimal digit gives at most 0x110000F, which fits in 32
    // bits, so the value cannot wrap round to a valid character.
    char32_t value = 0;
    for (const QChar c : digits) {
        // In base 16 a letter counts from 10 in either case: "f" is 15, while "g" becomes 16 and
        // is refused by the range check below. In base 10 a letter gives -1.
        const int digit = base == 16 && c.isLetter() ? (c.toLower().unicode() - u'a' + 10)
                          : (c >= u'0' && c <= u'9') ? c.unicode() - u'0'
                                                     : -1;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Past the Unicode range every further digit only keeps it past.
        value = std::min<char32_t>(value * static_cast<char32_t>(base) + static_cast<char32_t>(digit), 0x110000);
    }
    // A number too large comes back as 0x110000 and not as none, so it still counts as a reference
    // and is replaced by appendCodePoint.
    return value;
}

// Zero, surrogates and values past the Unicode range become U+FFFD, so a bad number leaves a
// visible mark in the text. A code point above 0xFFFF is appended as two UTF-16 units.
void appendCodePoint(QString& out, char32_t codePoint) {
    const bool valid = codePoint != 0 && codePoint < 0x110000 && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    out.append(QString::fromUcs4(valid ? &codePoint : U"\uFFFD", 1));
}

// These are the characters allowed between paragraphs; a no-break space is not among them and
// makes the answer malformed.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

} // namespace

// An empty list gives an empty document, which the reader accepts when it expects no paragraphs.
QByteArray apertiumHtmlDocument(const QList<QString>& texts) {
    QString document;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        QString escaped = texts[index];
        // The ampersand must be replaced first; done last, it would escape the ampersands that the
        // other two replacements have just written. Quotes can stay as they are because the text
        // stands between tags, not in an attribute.
        escaped.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
        document += kOpenPrefix;
        // The id is the zero-based index in the batch, which the reader uses to put each paragraph
        // in its place.
        document += QString::number(index);
        document += kOpenSuffix;
        document += escaped;
        document += kClose;
        document += u'\n';
    }
    return document.toUtf8();
}

QStringView apertiumHtmlFaultName(ApertiumHtmlFault fault) {
    switch (fault) {
    case ApertiumHtmlFault::notUtf8: return u"not_utf8";
    case ApertiumHtmlFault::malformed: return u"malformed";
    case ApertiumHtmlFault::unknownParagraph: return u"unknown_paragraph";
    case ApertiumHtmlFault::repeatedParagraph: return u"repeated_paragraph";
    case ApertiumHtmlFault::missingParagraph: return u"missing_paragraph";
    }
    return u"unknown";
}

// Every index from 0 to expectedCount - 1 must occur exactly once, in whatever order. A single
// fault discards the whole answer, so a caller never gets part of a batch.
ApertiumHtmlReading readApertiumHtmlDocument(QByteArrayView answer, qsizetype expectedCount) {
    ApertiumHtmlReading reading;
    // The texts are cleared because a missing paragraph is noticed only after the ones before it
    // have been appended.
    const auto fail = [&reading](ApertiumHtmlFault fault) {
        reading.texts.clear();
        reading.fault = fault;
        return reading;
    };
    // In stateless mode a sequence cut off at the end of the input counts as an error instead of
    // being held back for a next call. The decoding runs when its result becomes a QString, so
    // hasError() has to be asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(answer);
    if (decoder.hasError())
        return fail(ApertiumHtmlFault::notUtf8);

    // An empty slot means the paragraph has not been seen. A paragraph with no content fills its
    // slot with an empty string and so does not count as missing.
    QList<std::optional<QString>> found(expectedCount);
    const QStringView rest(text);
    qsizetype at = 0;
    while (true) {
        while (at < rest.size() && isBlank(rest[at]))
            ++at;
        // The loop can end well only here, between paragraphs, so stray text after the last one is
        // a fault.
        if (at == rest.size())
            break;
        if (!rest.sliced(at).startsWith(kOpenPrefix))
            return fail(ApertiumHtmlFault::malformed);
        at += kOpenPrefix.size();
        const qsizetype digitsStart = at;
        while (at < rest.size() && rest[at] >= u'0' && rest[at] <= u'9')
            ++at;
        const QStringView digits = rest.sliced(digitsStart, at - digitsStart);
        if (digits.isEmpty() || !rest.sliced(at).startsWith(kOpenSuffix))
            return fail(ApertiumHtmlFault::malformed);
        at += kOpenSuffix.size();
        // The writer escapes every "<" in a text, so the first one found must begin the closing
        // tag; a nested tag makes the answer malformed.
        const qsizetype contentEnd = rest.indexOf(u'<', at);
        if (contentEnd < 0 || !rest.sliced(contentEnd).startsWith(kClose))
            return fail(ApertiumHtmlFault::malformed);
        bool isNumber = false;
        // Nine digits at most keep the number far inside the integer range. A longer run leaves
        // isNumber false and is reported as an unknown paragraph.
        const qsizetype index = digits.size() <= 9 ? digits.toLongLong(&isNumber) : -1;
        if (!isNumber || index < 0 || index >= expectedCount)
            return fail(ApertiumHtmlFault::unknownParagraph);
        if (found[index])
            return fail(ApertiumHtmlFault::repeatedParagraph);
        // Decoding waits until the tags have been located, so a "<" that comes out of a reference
        // cannot be taken for one.
        found[index] = decodedHtmlEntities(rest.sliced(at, contentEnd - at));
        at = contentEnd + kClose.size();
    }
    // Walking the slots by index restores the order of the batch, whatever order the answer had.
    for (std::optional<QString>& paragraph : found) {
        if (!paragraph)
            return fail(ApertiumHtmlFault::missingParagraph);
        reading.texts.append(std::move(*paragraph));
    }
    return reading;
}

// Works in one pass and never looks again at what it has written, so "&amp;lt;" becomes "&lt;" and
// not "<".
QString decodedHtmlEntities(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype amp = text.indexOf(u'&', at);
        if (amp < 0) {
            out.append(text.sliced(at));
            break;
        }
        out.append(text.sliced(at, amp - at));
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        std::optional<char32_t> codePoint;
        // The first test rules out both a missing semicolon, where the index is -1, and an empty
        // "&;". For "&amp;" at position 0 the semicolon is at 4 and the body is 3 characters long.
        if (semicolon > amp + 1 && semicolon - amp - 1 <= kLongestReference) {
            const QStringView body = text.sliced(amp + 1, semicolon - amp - 1);
            // Hexadecimal has to be tested before decimal, because both begin with "#": "&#x41;"
            // and "&#65;" are both "A".
            if (body.startsWith(u"#x") || body.startsWith(u"#X"))
                codePoint = numericReference(body.sliced(2), 16);
            else if (body.startsWith(u'#'))
                codePoint = numericReference(body.sliced(1), 10);
            else
                codePoint = namedEntity(body);
        }
        // Only the ampersand is copied and the scan goes on right after it, so a real reference
        // further on is still found. In "R&D &lt; 5" the first body is "D &lt", which is no name,
        // and the "&lt;" inside it is decoded on the next round.
        if (!codePoint) {
            out.append(u'&');
            at = amp + 1;
            continue;
        }
        appendCodePoint(out, *codePoint);
        at = semicolon + 1;
    }
    return out;
}

// The source decides which spaces of the translation are kept: each of the three steps runs only
// when the source lacks that kind of space. Only the plain space is touched, not line breaks or
// tabs, and no space is ever added.
QString withTranslatorBlanksTidied(QStringView source, const QString& translation) {
    QString tidied = translation;
    // One double space anywhere in the source is enough to keep all runs of spaces in the
    // translation.
    if (!source.contains(u"  ")) {
        // Compacts the string in place; write never passes read, so no unread character is
        // overwritten. For "a  b" the second space is skipped, write ends at 3 and the result is
        // "a b".
        qsizetype write = 0;
        for (qsizetype read = 0; read < tidied.size(); ++read) {
            if (tidied[read] == u' ' && write > 0 && tidied[write - 1] == u' ')
                continue;
            tidied[write++] = tidied[read];
        }
        tidied.truncate(write);
    }
    if (!source.startsWith(u' ')) {
        qsizetype blanks = 0;
        while (blanks < tidied.size() && tidied[blanks] == u' ')
            ++blanks;
        tidied.remove(0, blanks);
    }
    if (!source.endsWith(u' ')) {
        // A translation of nothing but spaces may already be empty here, in which case the loop
        // does not run.
        qsizetype end = tidied.size();
        while (end > 0 && tidied[end - 1] == u' ')
            --end;
        tidied.truncate(end);
    }
    return tidied;
}
