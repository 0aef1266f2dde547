/*
 * Puts "ё" back into Russian text written with "е", working from a fixed word list and only when
 * the text as a whole passes for Russian. restore() gathers its facts in a TextAudit, stops early
 * when one of them rules a change out, asks the language recognizer last and only then rewrites.
 * The audit and the rewrite share one word walk and one per-word decision, so a candidate found by
 * the first is replaced by the second. The dictionary derived from the list is built once and
 * serves every call. Word positions are code-unit offsets that fall on grapheme cluster
 * boundaries.
 */
#include "recognition/catalog/RussianYoRestorer.h"

#include "core/GraphemeClusters.h"
#include "recognition/catalog/CharacterProperties.h"
#include "text/DominantLanguageRecognizer.h"

#include <QList>
#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// A character here is a user-perceived character (extended grapheme
// cluster): "е" with a combining diaeresis is one character, and no Russian
// letter.

namespace {

constexpr char16_t kYo = u'\u0451';
constexpr char16_t kCapitalYo = u'\u0401';
constexpr char16_t kE = u'\u0435';
constexpr char16_t kCapitalE = u'\u0415';

// Counted in characters, not code units. It limits only what the letter count and the recognizer
// see; the searches for Ukrainian letters and for a candidate run over the text beyond it.
constexpr qsizetype kLanguageSampleCharacters = 4096;
// The count and the share must both be reached: a short phrase fails on the count even if all of
// it is Russian.
constexpr int kMinimumCyrillicLetters = 24;
constexpr double kMinimumCyrillicShare = 0.65;
constexpr int kMaximumHypotheses = 4;
// The three probability limits are inclusive and must hold together.
constexpr double kMinimumRussianProbability = 0.97;
constexpr double kMinimumRussianLead = 0.5;
constexpr double kMaximumUkrainianProbability = 0.05;

// The safe candidates: words whose spelling with "е" is no other word, so
// the "ё" can go back without knowing the sentence.
constexpr char16_t kWordList[] =
    u"ещё\nеё\nнеё\nмоё\nтвоё\nтвоём\nсвоё\nсвоём\nвдвоём\nвтроём\nднём\nпутём\nпричём\nпочём\n"
    u"нипочём\nребёнок\nребёнка\nребёнке\nребёнком\nребёнку\nребёночек\nребёночка\nсамолёт\n"
    u"самолёта\nсамолёте\nсамолётом\nсамолёту\nсамолёты\nсамолётов\nвертолёт\nвертолёта\n"
    u"вертолёте\nвертолётом\nвертолёту\nвертолёты\nвертолётов\nполёта\nполёте\nполётом\nполёту\n"
    u"полёты\nполётов\nприём\nприёма\nприёме\nприёмом\nприёму\nприёмы\nприёмов\nобъёма\nобъёме\n"
    u"объёмом\nобъёму\nобъёмы\nобъёмов\nподъёма\nподъёме\nподъёмом\nподъёму\nподъёмы\nподъёмов\n"
    u"разъём\nразъёма\nразъёме\nразъёмом\nразъёму\nразъёмы\nразъёмов\nводоём\nводоёма\nводоёме\n"
    u"водоёмом\nводоёму\nводоёмы\nводоёмов\nотчёт\nотчёта\nотчёте\nотчётом\nотчёту\nотчёты\n"
    u"отчётов\nрасчёт\nрасчёта\nрасчёте\nрасчётом\nрасчёту\nрасчёты\nрасчётов\nучёт\nучёта\nучёте\n"
    u"учётом\nучёту\nсчётом\nсчёты\nсчётчик\nсчётчика\nсчётчике\nсчётчиком\nсчётчику\nидёт\nидём\n"
    u"идёшь\nидёте\nпойдёт\nпойдём\nпойдёшь\nпойдёте\nпридёт\nпридём\nпридёшь\nпридёте\nуйдёт\n"
    u"уйдём\nуйдёшь\nуйдёте\nзайдёт\nзайдём\nзайдёшь\nзайдёте\nвойдёт\nвойдём\nвойдёшь\nвойдёте\n"
    u"дойдёт\nдойдём\nдойдёшь\nдойдёте\nподойдёт\nподойдём\nподойдёшь\nподойдёте\nотойдёт\n"
    u"отойдём\nотойдёшь\nотойдёте\nперейдёт\nперейдём\nперейдёшь\nперейдёте\nпройдёт\nпройдём\n"
    u"пройдёшь\nпройдёте\nнайдёт\nнайдём\nнайдёшь\nнайдёте\nпроизойдёт\nшёл\nпошёл\nпришёл\nушёл\n"
    u"зашёл\nвошёл\nотошёл\nподошёл\nперешёл\nпрошёл\nнашёл\nдошёл\nсошёл\nобошёл\nразошёлся\n"
    u"даёт\nдаём\nдаёшь\nдаёте\nвыдаёт\nпередаёт\nсоздаёт\nпродаёт\nзадаёт\nотдаёт\nподаёт\nсдаёт\n"
    u"берём\nберёшь\nживёт\nживём\nживёшь\nждёт\nждём\nждёшь\nждёте\nзовёт\nзовём\nзовёшь\nзовёте\n"
    u"ведёт\nведём\nведёшь\nведёте\nнесёт\nнесём\nнесёшь\nнесёте\nвезёт\nвезём\nвезёшь\nвезёте\n"
    u"пьёт\nпьём\nпьёшь\nпьёте\nльёт\nльём\nльёшь\nльёте\nбьёт\nбьём\nбьёшь\nбьёте\nшьёт\nшьём\n"
    u"шьёшь\nшьёте\nрастёт\nрастём\nрастёшь\nрастёте\nопределён\nопределённый\nопределённая\n"
    u"определённое\nопределённые\nопределённо\nвключён\nвключённый\nвключённая\nвключённое\n"
    u"включённые\nотключён\nотключённый\nотключённая\nотключённое\nотключённые\nзапрещён\n"
    u"запрещённый\nзапрещённая\nзапрещённое\nзапрещённые\nразрешён\nразрешённый\nразрешённая\n"
    u"разрешённое\nразрешённые\nзавершён\nзавершённый\nзавершённая\nзавершённое\nзавершённые\n"
    u"подтверждён\nподтверждённый\nподтверждённая\nподтверждённое\nподтверждённые\nсохранён\n"
    u"сохранённый\nсохранённая\nсохранённое\nсохранённые\nизменён\nизменённый\nизменённая\n"
    u"изменённое\nизменённые\nудалён\nудалённый\nудалённая\nудалённое\nудалённые\nобновлён\n"
    u"обновлённый\nобновлённая\nобновлённое\nобновлённые\nпереведён\nпереведённый\nпереведённая\n"
    u"переведённое\nпереведённые\nпроведён\nпроведённый\nпроведённая\nпроведённое\nпроведённые\n"
    u"решён\nрешённый\nрешённая\nрешённое\nрешённые\nучтён\nучтённый\nучтённая\nучтённое\n"
    u"учтённые\nпривлечён\nпривлечённый\nпривлечённая\nпривлечённое\nпривлечённые\nзащищён\n"
    u"защищённый\nзащищённая\nзащищённое\nзащищённые\nоснащён\nоснащённый\nоснащённая\nоснащённое\n"
    u"оснащённые\nупрощён\nупрощённый\nупрощённая\nупрощённое\nупрощённые\nсокращён\nсокращённый\n"
    u"сокращённая\nсокращённое\nсокращённые\nобъединён\nобъединённый\nобъединённая\nобъединённое\n"
    u"объединённые\nжёлтый\nжёлтая\nжёлтое\nжёлтые\nжёлтого\nжёлтой\nчёрный\nчёрная\nчёрное\n"
    u"чёрные\nчёрного\nчёрной\nзелёный\nзелёная\nзелёное\nзелёные\nзелёного\nзелёной\nтёплый\n"
    u"тёплая\nтёплое\nтёплые\nтёплого\nтёплой\nтяжёлый\nтяжёлая\nтяжёлое\nтяжёлые\nтяжёлого\n"
    u"тяжёлой\nлёгкий\nлёгкая\nлёгкое\nлёгкие\nлёгкого\nлёгкой\nтвёрдый\nтвёрдая\nтвёрдое\n"
    u"твёрдые\nтвёрдого\nтвёрдой\nнадёжный\nнадёжная\nнадёжное\nнадёжные\nнадёжного\nнадёжной\n"
    u"серьёзный\nсерьёзная\nсерьёзное\nсерьёзные\nсерьёзного\nсерьёзной\nдешёвый\nдешёвая\n"
    u"дешёвое\nдешёвые\nдешёвого\nдешёвой\nдалёкий\nдалёкая\nдалёкое\nдалёкие\nдалёкого\nдалёкой\n"
    u"весёлый\nвесёлая\nвесёлое\nвесёлые\nвесёлого\nвесёлой\nтрёх\nчетырёх\nзвёзд\nберёза\nберёзы\n"
    u"берёзе\nберёзу\nберёзой\nёлка\nёлки\nёлке\nёлку\nёлкой\nёлок\nёжик\nёжика\nёжике\nёжиком\n"
    u"ёжику\nлёд\nогонёк\nкошелёк\nкотёнок\nкотёнка\nкотёнке\nкотёнком\nкотёнку\nутёнок\nутёнка\n"
    u"утёнке\nутёнком\nутёнку\nцыплёнок\nцыплёнка\nцыплёнке\nцыплёнком\nцыплёнку\nактёр\nактёра\n"
    u"актёре\nактёром\nактёру\nактёры\nрежиссёр\nрежиссёра\nрежиссёре\nрежиссёром\nрежиссёру\n"
    u"режиссёры\nпартнёр\nпартнёра\nпартнёре\nпартнёром\nпартнёру\nпартнёры\nволонтёр\nволонтёра\n"
    u"волонтёре\nволонтёром\nволонтёру\nволонтёры\nстажёр\nстажёра\nстажёре\nстажёром\nстажёру\n"
    u"стажёры\nтренажёр\nтренажёра\nтренажёре\nтренажёром\nтренажёру\nтренажёры\nшофёр\nшофёра\n"
    u"шофёре\nшофёром\nшофёру\nшофёры\nковёр\nкостёр";

// U+0410 to U+044F is the unbroken run from "А" to "я". "Ё" (U+0401) and "ё" (U+0451) lie outside
// it and have to be named, or a word would break at each "ё".
bool isRussianLetterScalar(char32_t scalar) {
    return scalar == kCapitalYo || scalar == kYo || (scalar >= 0x0410 && scalar <= 0x044F);
}

// One character made of one of those scalars alone; all of them lie in the
// BMP.
bool isCyrillicLetter(QStringView character) {
    // The size test comes first, so an empty view is not indexed. It also makes "и" with a
    // combining breve, two code units, end a word just as any foreign character does.
    return character.size() == 1 && isRussianLetterScalar(character[0].unicode());
}

// Є, І, Ї and Ґ in both cases: letters Russian does not have. All in the BMP,
// so a code unit is compared as the scalar it is.
bool isUkrainianLetter(char16_t unit) {
    switch (unit) {
    case u'\u0404':
    case u'\u0406':
    case u'\u0407':
    case u'\u0490':
    case u'\u0454':
    case u'\u0456':
    case u'\u0457':
    case u'\u0491':
        return true;
    default:
        return false;
    }
}

// Gives the spelling under which the dictionary is searched: "ещё" and "еще" both become "еще".
// Case is kept, so "Ещё" becomes "Еще", a different key.
QString withoutYo(QStringView word) {
    QString key = word.toString();
    key.replace(kYo, kE);
    key.replace(kCapitalYo, kCapitalE);
    return key;
}

// False for an empty view, which is what ends the whitespace loop in standsBeforeAbbreviationDot
// when the text runs out.
bool isWhitespace(QStringView character) {
    return !character.isEmpty() && u_isUWhiteSpace(static_cast<UChar32>(firstScalar(character)));
}

// A letter with a combining mark is more than one scalar: it counts by what
// case mapping does to it.
bool isLowercaseLetter(QStringView character) {
    if (!isLetter(character))
        return false;
    if (isSingleScalar(character) && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_LOWERCASE))
        return true;
    // The second comparison keeps out letters without case, such as Hebrew ones: both mappings
    // leave them unchanged, so the first comparison alone would call them lower-case.
    const QString text = character.toString();
    return text.toLower() == text && text.toUpper() != text;
}

bool isUppercaseLetter(QStringView character) {
    if (!isLetter(character))
        return false;
    if (isSingleScalar(character) && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_UPPERCASE))
        return true;
    const QString text = character.toString();
    return text.toUpper() == text && text.toLower() != text;
}

QStringView firstCharacter(QStringView text) {
    return leadingUserPerceivedCharacters(text, 1);
}

// ".", whitespace, then a lower-case letter or two capitals: "т. е." or
// "г. СПб" rather than the end of a sentence.
bool standsBeforeAbbreviationDot(QStringView text, qsizetype index) {
    // The index must lie within 0 and text.size(), the end included; replacementForWord clamps it
    // first. At the end of the text the rest is empty, the dot test fails and the answer is false.
    QStringView rest = text.sliced(index);
    const QStringView dot = firstCharacter(rest);
    if (dot != u".")
        return false;
    rest = rest.sliced(dot.size());
    // A dot that closes the text or touches the next word is no abbreviation dot here: "лед." and
    // "лед.а" both answer false.
    if (!isWhitespace(firstCharacter(rest)))
        return false;
    QStringView next = firstCharacter(rest);
    while (isWhitespace(next)) {
        rest = rest.sliced(next.size());
        next = firstCharacter(rest);
    }
    if (isLowercaseLetter(next))
        return true;
    // One capital is not enough, since it also opens an ordinary sentence. After "лед", ". Он"
    // answers false because "н" is lower-case, while ". СПб" answers true and ". а" already did so
    // above.
    return isUppercaseLetter(next) && isUppercaseLetter(firstCharacter(rest.sliced(next.size())));
}

// Calls visit(start, end) with the code-unit range of each word, in order,
// until it answers false.
template <typename Visit>
void forEachWord(const QList<qsizetype>& boundaries, QStringView text, Visit visit) {
    // There is one boundary more than there are characters, since both ends of the text are
    // listed. The size is signed, so with no characters the loop simply does not run.
    const qsizetype characters = boundaries.size() - 1;
    const auto character = [&](qsizetype i) { return text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]); };
    qsizetype i = 0;
    while (i < characters) {
        if (!isCyrillicLetter(character(i))) {
            ++i;
            continue;
        }
        // A word is the longest run of Russian letters; a hyphen, digit or Latin letter ends it.
        // "Мой лед" gives the ranges 0 to 3 and 4 to 7.
        qsizetype end = i + 1;
        while (end < characters && isCyrillicLetter(character(end)))
            ++end;
        if (!visit(boundaries[i], boundaries[end]))
            return;
        i = end;
    }
}

QStringView trimmedBlanksAndTabs(QStringView line) {
    const auto isBlankOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!line.isEmpty() && isBlankOrTab(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlankOrTab(line.back()))
        line.chop(1);
    return line;
}

// Only the first character is raised: "ёлка" gives "Ёлка". Words wholly in capitals therefore get
// no dictionary entry, and "ЕЩЕ" stays as it is.
QString capitalized(QStringView word) {
    const QStringView first = firstCharacter(word);
    return first.toString().toUpper().append(word.sliced(first.size()));
}

// The facts about one text that the language checks use.
struct TextAudit {
    // The first 4,096 characters.
    QString languageSample;
    // Of the sample's letters: the Russian ones, and all of them.
    int cyrillicLetterCount = 0;
    // Includes the Russian letters, so the share of the two counts cannot exceed 1.
    int allLetterCount = 0;
    bool containsCyrillicE = false;
    bool containsUkrainianSpecificLetter = false;
    bool containsSafeCandidate = false;
};

// Letters as the system's letter set has them: general categories L and M,
// so a combining mark counts as a letter.
void countLetters(TextAudit& audit) {
    const QStringView sample(audit.languageSample);
    for (qsizetype i = 0; i < sample.size(); ++i) {
        char32_t scalar = sample[i].unicode();
        // A surrogate pair is joined into one scalar and its second half skipped, so it counts
        // once. An unpaired half keeps its own value, which is in neither category, and is not
        // counted.
        if (sample[i].isHighSurrogate() && i + 1 < sample.size() && sample[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(sample[i], sample[i + 1]);
            ++i;
        }
        if ((U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) == 0)
            continue;
        ++audit.allLetterCount;
        if (isRussianLetterScalar(scalar))
            ++audit.cyrillicLetterCount;
    }
}

// Stops as soon as a fact settles that the text stays as it is, leaving the
// later facts unset: a Ukrainian letter, no "е" at all (every candidate has
// one), no candidate.
TextAudit auditText(const QString& text) {
    TextAudit audit;
    // Looks through the whole text by code unit and needs no cluster boundaries, so this check and
    // the next settle many texts before the costlier segmentation.
    audit.containsUkrainianSpecificLetter =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isUkrainianLetter(c.unicode()); });
    if (audit.containsUkrainianSpecificLetter)
        return audit;
    audit.containsCyrillicE = text.contains(kE) || text.contains(kCapitalE);
    if (!audit.containsCyrillicE)
        return audit;

    const QStringView whole(text);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(whole);
    forEachWord(boundaries, whole, [&](qsizetype start, qsizetype end) {
        audit.containsSafeCandidate =
            RussianYoRestorer::replacementForWord(whole.sliced(start, end - start), whole, end).has_value();
        // Answering false ends the walk at the first candidate; one is enough to go on.
        return !audit.containsSafeCandidate;
    });
    if (!audit.containsSafeCandidate)
        return audit;

    const qsizetype sampleCharacters = std::min(kLanguageSampleCharacters, boundaries.size() - 1);
    // The boundary at this position is the code-unit offset where the sample ends, so the cut does
    // not split a character. A text shorter than the limit is taken whole.
    audit.languageSample = text.first(boundaries[sampleCharacters]);
    countLetters(audit);
    return audit;
}

// With 24 Russian letters, 36 letters in all give 0.667 and pass, while 37 give 0.649 and fail.
// The test for at least one letter keeps the division defined, and the cast keeps it from being an
// integer division.
bool hasRussianLetterShare(const TextAudit& audit) {
    return audit.cyrillicLetterCount >= kMinimumCyrillicLetters && audit.allLetterCount >= 1 &&
           static_cast<double>(audit.cyrillicLetterCount) / audit.allLetterCount >= kMinimumCyrillicShare;
}

bool isConfidentlyRussian(const DominantLanguageRecognizer& recognizer, const QString& sample) {
    if (recognizer.dominantLanguage(sample) != u"ru"_s)
        return false;
    // A language absent from the hypotheses keeps probability 0: without "ru" the final test
    // fails, without "uk" its limit is met.
    double russian = 0;
    double ukrainian = 0;
    double strongestOther = 0;
    for (const LanguageHypothesis& hypothesis : recognizer.languageHypotheses(sample, kMaximumHypotheses)) {
        if (hypothesis.language == u"ru") {
            russian = hypothesis.probability;
            continue;
        }
        if (hypothesis.language == u"uk")
            ukrainian = hypothesis.probability;
        // Ukrainian counts here too, so it has to stay under its own limit and also leave Russian
        // its lead.
        strongestOther = std::max(strongestOther, hypothesis.probability);
    }
    return russian >= kMinimumRussianProbability && russian - strongestOther >= kMinimumRussianLead &&
           ukrainian <= kMaximumUkrainianProbability;
}

} // namespace

RussianYoRestorer::RussianYoRestorer(const DominantLanguageRecognizer& recognizer) : m_recognizer(recognizer) {}

QStringView RussianYoRestorer::wordList() {
    return kWordList;
}

// Maps each spelling without "ё" to the one with it, for the word as listed and with a capital
// first letter. A key that two different spellings share, as "ёже" and "ежё" would share "еже", is
// dropped altogether, because the lookup could not tell which was meant. Repeating the same word
// does no harm.
QHash<QString, QString> RussianYoRestorer::dictionaryFromWordList(QStringView wordList) {
    QHash<QString, QString> dictionary;
    QSet<QString> ambiguous;
    const auto add = [&](const QString& word) {
        const QString key = withoutYo(word);
        const auto found = dictionary.constFind(key);
        if (found != dictionary.cend() && *found != word)
            ambiguous.insert(key);
        else if (!ambiguous.contains(key))
            dictionary.insert(key, word);
    };
    for (QStringView line : wordList.tokenize(u'\n')) {
        line = trimmedBlanksAndTabs(line);
        // Also passes over blank lines. A word without "ё" would be its own key and restore
        // nothing.
        if (!line.contains(kYo) && !line.contains(kCapitalYo))
            continue;
        add(line.toString());
        add(capitalized(line));
    }
    // Removal waits until the end because the first spelling must stay in place for later ones to
    // be compared with it.
    for (const QString& key : std::as_const(ambiguous))
        dictionary.remove(key);
    return dictionary;
}

const QHash<QString, QString>& RussianYoRestorer::dictionary() {
    // Built on the first call; the language makes this initialisation happen once even with
    // several threads. The reference stays valid until the program's static objects are destroyed.
    static const QHash<QString, QString> built = dictionaryFromWordList(wordList());
    return built;
}

std::optional<QString> RussianYoRestorer::replacementForWord(QStringView word, QStringView text,
                                                             qsizetype indexAfterWord) {
    // Each change turns an "е" into "ё", so a word without "е" needs no lookup.
    if (!word.contains(kE) && !word.contains(kCapitalE))
        return std::nullopt;
    const QHash<QString, QString>& words = dictionary();
    const auto found = words.constFind(withoutYo(word));
    // The second test covers words already spelt as listed: "ещё" still contains an "е" and finds
    // itself under "еще".
    if (found == words.cend() || *found == word)
        return std::nullopt;
    // The word may be a shortened form rather than the listed word, so it is left alone. The look
    // ahead uses the text around the word, which is why callers pass the whole text and the offset
    // just after the word.
    if (standsBeforeAbbreviationDot(text, std::clamp<qsizetype>(indexAfterWord, 0, text.size())))
        return std::nullopt;
    return *found;
}

RussianYoRestorer::Result RussianYoRestorer::applyReplacements(const QString& text) {
    Result result {text, 0, true};
    const QStringView whole(text);
    QString output;
    // Everything before this offset is already in the output. For "Мой лед тут" the replacement
    // appends "Мой " and "лёд" and moves the offset to 7; the tail " тут" follows after the walk.
    qsizetype copiedUpTo = 0;
    forEachWord(graphemeClusterBoundaries(whole), whole, [&](qsizetype start, qsizetype end) {
        const std::optional<QString> replacement = replacementForWord(whole.sliced(start, end - start), whole, end);
        if (replacement) {
            // Memory is taken only once there is something to change. The input's size suffices,
            // because "е" and "ё" are one code unit each and a replacement is as long as its word.
            if (result.replacementCount == 0)
                output.reserve(text.size());
            output.append(whole.sliced(copiedUpTo, start - copiedUpTo));
            output.append(*replacement);
            copiedUpTo = end;
            ++result.replacementCount;
        }
        return true;
    });
    // With no replacements the result keeps the input text it was initialised with, and its last
    // field is still true, unlike the result restore() gives for a text it turns away.
    if (result.replacementCount > 0) {
        output.append(whole.sliced(copiedUpTo));
        result.text = output;
    }
    return result;
}

RussianYoRestorer::Result RussianYoRestorer::restore(const QString& text) const {
    // A single Ukrainian letter, even far beyond the language sample, tells
    // a Ukrainian text whose other words would pass as Russian.
    const TextAudit audit = auditText(text);
    // The order matters for cost: the recognizer runs only after every other test has passed, and
    // by then the audit has filled in the sample.
    if (audit.containsUkrainianSpecificLetter || !audit.containsCyrillicE || !audit.containsSafeCandidate ||
        !hasRussianLetterShare(audit) || !isConfidentlyRussian(m_recognizer, audit.languageSample))
        return Result {text, 0, false};
    return applyReplacements(text);
}
