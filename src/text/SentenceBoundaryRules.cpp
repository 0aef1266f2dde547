/*
 * Decides sentence ends by a chain of tests on the word before a full stop and the word after it.
 * `isSentenceBoundary` holds that chain; `endsSentence` and `isSentenceEnd` settle the other marks
 * themselves and pass it the doubtful full stops, and `timedSentences` uses it to group tokens.
 * The first test that applies gives the answer, so their order matters. Characters are compared as
 * grapheme clusters, held as views into strings that must stay alive while the views are in use.
 * The word lists hold lower-case entries without the final full stop.
 */
#include "text/SentenceBoundaryRules.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"
#include "text/UnicodeNormalization.h"

#include <QSet>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Characters = QList<QStringView>;

// Members are stored composed, so that `isMember` finds a word whichever way its accents were
// encoded.
QSet<QString> normalizedSet(std::initializer_list<QStringView> members) {
    QSet<QString> set;
    for (QStringView member : members)
        set.insert(normalizedNFC(member));
    return set;
}

// Function-local statics: built once under the compiler's once-only guard.
const QSet<QString>& closers() {
    static const QSet<QString> set = normalizedSet(
        {u")", u"]", u"}", u"\"", u"'", u"\u201D", u"\u2019", u"\u00BB", u"\u300D", u"\u300F", u"\uFF09"});
    return set;
}

// The straight quotes are in this set and in `closers`, since they do not show which side they
// belong to. "¿" and "¡" are here so that "¿Qué" is judged by its "Q".
const QSet<QString>& openers() {
    static const QSet<QString> set = normalizedSet({u"(", u"[", u"{", u"\"", u"'", u"\u201C", u"\u2018", u"\u201E",
                                                    u"\u00AB", u"\u00BF", u"\u00A1", u"\uFF08"});
    return set;
}

// The ASCII full stop is not here, because it needs the words around it; `isSentenceEnd` handles
// it apart.
const QSet<QString>& alwaysFinal() {
    static const QSet<QString> set =
        normalizedSet({u"\u3002", u"\uFF1F", u"\uFF01", u"\uFF1B", u"!", u"?", u";", u"\u2026"});
    return set;
}

// Inner full stops stay and the last one goes: "z.B." is looked up as "z.b". A match keeps the
// sentence open whatever word follows.
const QSet<QString>& abbreviations() {
    static const QSet<QString> set = normalizedSet({
        u"mr",   u"mrs",   u"ms",      u"dr",   u"prof",    u"e.g",  u"i.e",  u"vs",   u"cf",    u"viz",
        u"z.b",  u"d.h",   u"bzw",     u"vgl",  u"sog",     u"hr",   u"dipl", u"ggf",  u"mme",   u"mlle",
        u"mgr",  u"p.ex",  u"c.-à-d",  u"sr",   u"sra",     u"srta", u"dra",  u"dña",  u"ud",    u"uds",
        u"vd",   u"vds",   u"p.ej",    u"profa", u"exmo",   u"exma", u"sig",  u"sig.ra", u"sigg", u"dott",
        u"dott.ssa", u"avv", u"dhr",   u"mevr", u"mw",      u"bijv", u"d.w.z", u"m.a.w", u"drs",  u"т.е",
        u"т.к",  u"т.н",   u"напр",    u"им",   u"ул",      u"проф", u"акад", u"np",   u"tzw",   u"ds",
        u"inż",  u"m.in",  u"wg",      u"např", u"tzv",     u"tzn",  u"napr", u"npr",  u"tj",    u"t.j",
        u"ill",  u"esim",  u"nt",      u"piem", u"t.i",     u"pvz",  u"t.y",  u"f.eks", u"bl.a", u"dvs",
        u"t.ex", u"fx",    u"s.k",
    });
    return set;
}

// These block a sentence end just before a number, because some are also ordinary words: "No. 5"
// goes on, "No. We" ends.
const QSet<QString>& numberAbbreviations() {
    static const QSet<QString> set = normalizedSet({
        u"no",  u"nr",  u"nº",   u"núm", u"num", u"art", u"abs", u"bd", u"kap", u"vol",
        u"pp",  u"ca",  u"approx", u"env", u"ok", u"godz", u"tel", u"fig", u"ref", u"op",
        u"ch",  u"chap", u"sec", u"str", u"s",   u"p",   u"č",   u"br", u"kl",
    });
    return set;
}

// Words that may follow an ordinal, as in "3. Oktober". The match is exact, so inflected forms
// such as "weltkriegs" need their own entry.
const QSet<QString>& ordinalNouns() {
    static const QSet<QString> set = normalizedSet({
        u"januar",    u"jänner",     u"februar",    u"feber",      u"märz",       u"april",   u"mai",
        u"juni",      u"juli",       u"august",     u"september",  u"oktober",    u"november", u"dezember",
        u"jahrhundert", u"jahrhunderts", u"jahrtausend", u"jahrtausends", u"mal", u"platz",  u"stock",
        u"stockwerk", u"etage",      u"klasse",     u"liga",       u"bundesliga", u"runde",   u"spieltag",
        u"weltkrieg", u"weltkriegs", u"geburtstag", u"jahrestag",  u"kapitel",    u"auflage", u"advent",
        u"quartal",   u"halbjahr",   u"semester",   u"staffel",    u"folge",      u"fc",      u"lebensjahr",
        u"tag",       u"woche",      u"monat",      u"jahr",       u"stelle",     u"hälfte",  u"halbzeit",
        u"satz",      u"teil",       u"band",
    });
    return set;
}

bool isMember(const QSet<QString>& set, QStringView text) {
    const QString plain = text.toString();
    return set.contains(plain) || set.contains(normalizedNFC(plain));
}

// Full Unicode lower-casing of ICU's root locale, as the word lists expect.
QString lowerCased(QStringView text) {
    return lowercasedInRootLocale(text);
}

bool isLetter(QStringView character) {
    return !character.isEmpty() && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_ALPHABETIC);
}

bool isLowercase(QStringView character) {
    return !character.isEmpty() && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_LOWERCASE);
}

bool isUppercase(QStringView character) {
    return !character.isEmpty() && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_UPPERCASE);
}

bool isNumeric(QStringView character) {
    return !character.isEmpty()
           && u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAsciiDigit(QStringView character) {
    return character.size() == 1 && character[0] >= u'0' && character[0] <= u'9';
}

bool isOneOf(QStringView character, std::initializer_list<QStringView> members) {
    for (QStringView member : members) {
        if (isSameCharacter(character, member))
            return true;
    }
    return false;
}

QString joinedCharacters(const Characters& characters, qsizetype from, qsizetype to) {
    QString text;
    for (qsizetype k = from; k < to; ++k)
        text.append(characters[k]);
    return text;
}

} // namespace

namespace SentenceBoundaryRules {

QString stripTrailingClosers(QStringView word) {
    const QStringView trimmed = trimmedWhitespace(word);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(trimmed);
    // The boundaries run from 0 to the length, so `last` is the index of the current end; the list
    // must hold at least one entry even for an empty word. For `done.")` the end steps from 7 to 5
    // and leaves "done.".
    qsizetype last = boundaries.size() - 1;
    while (last > 0) {
        const qsizetype start = boundaries[last - 1];
        if (!isMember(closers(), trimmed.sliced(start, boundaries[last] - start)))
            break;
        --last;
    }
    return trimmed.first(boundaries[last]).toString();
}

QString stripLeadingOpeners(QStringView word) {
    const QStringView trimmed = trimmedWhitespace(word);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(trimmed);
    qsizetype first = 0;
    while (first + 1 < boundaries.size()) {
        const qsizetype start = boundaries[first];
        if (!isMember(openers(), trimmed.sliced(start, boundaries[first + 1] - start)))
            break;
        ++first;
    }
    return trimmed.sliced(boundaries[first]).toString();
}

bool isSentenceBoundary(QStringView word, std::optional<QStringView> nextWord) {
    const QString t = stripLeadingOpeners(stripTrailingClosers(word));
    const Characters characters = graphemeClusters(t);
    const qsizetype count = characters.size();
    // Callers that need to know whether there is a full stop must test for it first, since a word
    // without one also yields true.
    if (count == 0 || !isSameCharacter(characters[count - 1], u"."))
        return true;
    if (count >= 2 && isSameCharacter(characters[count - 2], u"."))
        return true;
    const qsizetype stemLength = count - 1;
    if (stemLength == 0 || !nextWord)
        return true;
    const QString stem = joinedCharacters(characters, 0, stemLength);
    const QString m = stripLeadingOpeners(*nextWord);
    const Characters next = graphemeClusters(m);
    if (next.isEmpty())
        return true;
    const QStringView f = next.first();
    if (isOneOf(f, {u",", u";", u":"}))
        return false;
    // A lower-case start shows the sentence going on, so "etc. and" needs no list entry.
    if (isLowercase(f))
        return false;
    const QString lowerStem = lowerCased(stem);
    if (isMember(abbreviations(), lowerStem))
        return false;
    if (isNumeric(f) && isMember(numberAbbreviations(), lowerStem))
        return false;
    // Catches abbreviations written with a space, where the next word is itself one to three
    // letters and a full stop: for "z. B." the stem is "z" and the next word "B.", two characters,
    // so the sentence goes on.
    if (stemLength == 1 && isLetter(characters[0]) && isLowercase(characters[0])) {
        const QString k = stripTrailingClosers(m);
        const Characters split = graphemeClusters(k);
        if (split.size() >= 2 && split.size() <= 4 && isSameCharacter(split.last(), u".")) {
            bool letters = true;
            for (qsizetype i = 0; i + 1 < split.size(); ++i)
                letters = letters && isLetter(split[i]);
            if (letters)
                return false;
        }
    }
    // An upper-case letter before a capitalised word is taken as an initial, as in "J. Smith".
    if (stemLength == 1 && isLetter(characters[0]) && isUppercase(characters[0]) && isLetter(f) && isUppercase(f))
        return false;
    // From here on only ordinals of one to three digits can keep the sentence open. "2024." has a
    // four-digit stem and goes straight to the final true.
    if (stemLength <= 3) {
        for (qsizetype i = 0; i < stemLength; ++i) {
            if (!isAsciiDigit(characters[i]))
                return true;
        }
        const QString stripped = stripTrailingClosers(m);
        const Characters value = graphemeClusters(stripped);
        qsizetype from = 0;
        qsizetype to = value.size();
        // Closers are already gone, so `Oktober,"` loses its comma here and then matches the noun
        // list.
        const auto isEdgeMark = [](QStringView c) { return isOneOf(c, {u".", u",", u";", u":"}); };
        while (from < to && isEdgeMark(value[from]))
            ++from;
        while (to > from && isEdgeMark(value[to - 1]))
            --to;
        const QString v = joinedCharacters(value, from, to);
        if (isMember(ordinalNouns(), lowerCased(v)))
            return false;
        // A single character is not taken as a numeral, so "5. I" ends the sentence.
        if (to - from < 2)
            return true;
        for (qsizetype i = from; i < to; ++i) {
            // The size test makes `[0]` the whole character. Upper case is required: "12. XIV"
            // goes on, "12. Mix" ends.
            if (value[i].size() != 1 || !QStringView(u"IVXLCDM").contains(value[i][0]))
                return true;
        }
        return false;
    }
    return true;
}

bool endsSentence(QStringView word, std::optional<QStringView> nextWord) {
    const QString stripped = stripTrailingClosers(word);
    const Characters characters = graphemeClusters(stripped);
    if (characters.isEmpty())
        return false;
    const QStringView last = characters.last();
    if (isOneOf(last, {u"?", u"!"}))
        return true;
    // The unstripped word is passed, as `isSentenceBoundary` strips closers itself. A word without
    // any of the three marks falls to false, where that function would say true.
    if (isSameCharacter(last, u"."))
        return isSentenceBoundary(word, nextWord);
    return false;
}

bool isSentenceEnd(QStringView character, const QList<QStringView>& characters, qsizetype index) {
    if (isMember(alwaysFinal(), character))
        return true;
    if (!isSameCharacter(character, u"."))
        return false;
    const qsizetype count = characters.size();
    if (index + 1 >= count)
        return true;
    const QStringView following = characters[index + 1];
    if (isSameCharacter(following, u"."))
        return true;
    // A character directly after the full stop places it inside a word or number, as in "3.5" or
    // "e.g".
    if (isLetter(following) || isNumeric(following) || isOneOf(following, {u",", u";", u":"}))
        return false;

    qsizetype wordStart = index;
    while (wordStart > 0 && !isWhitespaceCharacter(characters[wordStart - 1]))
        --wordStart;
    const QString word = joinedCharacters(characters, wordStart, index + 1);

    // Skips what is glued to the full stop, such as a closing quote, then the whitespace. In "Dr.
    // Who" the full stop is at 2, `k` becomes 4 and the words compared are "Dr." and "Who", which
    // is no boundary.
    qsizetype k = index + 1;
    while (k < count && !isWhitespaceCharacter(characters[k]))
        ++k;
    while (k < count && isWhitespaceCharacter(characters[k]))
        ++k;
    if (k >= count)
        return isSentenceBoundary(word, std::nullopt);
    qsizetype nextEnd = k;
    while (nextEnd < count && !isWhitespaceCharacter(characters[nextEnd]))
        ++nextEnd;
    const QString next = joinedCharacters(characters, k, nextEnd);
    return isSentenceBoundary(word, QStringView(next));
}

QList<TimedSegment> timedSentences(const QList<TimedToken>& tokens, double maximumDuration) {
    if (tokens.isEmpty())
        return {};
    const qsizetype n = tokens.size();
    const auto startsWord = [&](qsizetype k) {
        const QString& text = tokens[k].text;
        return text.startsWith(u' ') || text.startsWith(u'\u2581');
    };
    std::vector<QString> cleaned;
    cleaned.reserve(static_cast<std::size_t>(n));
    for (const TimedToken& token : tokens)
        cleaned.push_back(trimmedBlanks(QString(token.text).replace(u'\u2581', u' ')).toString());
    // Joins a token with those after it up to the next word start, because the full stop may come
    // as a token of its own: " Dr", ".", " Who" gives "Dr." at 0.
    const auto wordAt = [&](qsizetype k) {
        QString word = cleaned[static_cast<std::size_t>(k)];
        for (qsizetype j = k + 1; j < n && !startsWord(j); ++j)
            word.append(cleaned[static_cast<std::size_t>(j)]);
        return word;
    };

    QList<TimedSegment> sentences;
    // The first token opens a sentence whether or not it starts with a blank. Sentence texts
    // collect the raw tokens, so they keep their blanks and "▁" marks.
    QString texts = tokens[0].text;
    double sentenceStart = tokens[0].start;
    double previousEnd = tokens[0].end;
    QString previousWord = wordAt(0);
    for (qsizetype i = 1; i < n; ++i) {
        const TimedToken& token = tokens[i];
        // Sentences are cut at word starts only, so a long word is never split.
        if (startsWord(i)) {
            const QString nextWord = wordAt(i);
            // Measured to the end of the previous token, so a sentence may overrun the limit by
            // its last word: with a limit of 10 s and an end at 10.4 s it closes at 10.4.
            bool close = previousEnd - sentenceStart >= maximumDuration;
            if (!close) {
                const QString strippedWord = stripTrailingClosers(previousWord);
                const Characters stripped = graphemeClusters(strippedWord);
                if (!stripped.isEmpty()) {
                    const QStringView last = stripped.last();
                    close = isOneOf(last, {u"?", u"!"})
                            || (isSameCharacter(last, u".") && isSentenceBoundary(previousWord, QStringView(nextWord)));
                }
            }
            if (close) {
                sentences.append({sentenceStart, previousEnd, texts});
                sentenceStart = token.start;
                texts.clear();
            }
            previousWord = nextWord;
        }
        // Comes after the cut, so the word that triggered it goes into the new sentence.
        texts.append(token.text);
        previousEnd = token.end;
    }
    sentences.append({sentenceStart, tokens[n - 1].end, texts});
    return sentences;
}

} // namespace SentenceBoundaryRules
