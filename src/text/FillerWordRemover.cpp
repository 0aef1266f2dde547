#include "text/FillerWordRemover.h"

#include "core/Log.h"
#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "text/DominantLanguageRecognizer.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace FillerWordRemover {

namespace {

// The filler patterns of each language, in the order they are applied.
constexpr QStringView kEnglish[] = {
    uR"re((?<![\w-])uh+(?![\w-]))re",
    uR"re((?<![\w-])um+(?![\w-]))re",
    uR"re((?<![\w-])hmm+(?![\w-]))re",
    uR"re((?<![\w-])hm+(?![\w-]))re",
    uR"re(\ber,\s)re",
    uR"re((?<![\w-])ah+(?![\w-]))re",
    uR"re(\blike,\s)re",
    uR"re(\byou know,\s)re",
    uR"re(\bI mean,\s)re",
    uR"re(\bso+\b(?=\s+(?:uh|um|you know)))re",
};
constexpr QStringView kSpanish[] = {
    uR"re((?<![\w-])eh+(?![\w-]))re",
    uR"re(\bam+,\s)re",
    uR"re(\beste,\s)re",
    uR"re(\bpues,\s)re",
    uR"re(\bo sea,\s)re",
    uR"re(\bbueno,\s(?=\s*(?:eh|este|pues)))re",
};
constexpr QStringView kFrench[] = {
    uR"re((?<![\w-])euh+(?![\w-]))re",
    uR"re(\bben,\s)re",
    uR"re(\bdonc\b,?\s(?=\s*(?:euh|ben)))re",
    uR"re(\bvoilà\b,?\s(?=\s*(?:euh|ben)))re",
    uR"re(\bgenre,\s)re",
};
constexpr QStringView kGerman[] = {
    uR"re((?<![\w-])äh+(?![\w-]))re",
    uR"re((?<![\w-])öh+(?![\w-]))re",
    uR"re((?<![\w-])hm+(?![\w-]))re",
    uR"re(\balso,?\s(?=\s*(?:äh|öh|hm)))re",
    uR"re(\bhalt,\s)re",
    uR"re(\beben,?\s(?=\s*(?:äh|öh)))re",
};
constexpr QStringView kPortuguese[] = {
    uR"re((?<![\w-])ah+(?![\w-]))re",
    uR"re(\bé+,\s)re",
    uR"re(\btipo,\s)re",
    uR"re(\bné\b,?(?:\s|$))re",
    uR"re(\bentão,?\s(?=\s*(?:é|ah|tipo)))re",
};
constexpr QStringView kItalian[] = {
    uR"re((?<![\w-])ehm+(?![\w-]))re",
    uR"re(\bcioè,\s)re",
    uR"re(\bpraticamente,\s)re",
    uR"re(\ballora,?\s(?=\s*(?:ehm|cioè)))re",
};
constexpr QStringView kJapanese[] = {
    uR"re((?<=\s|^)あの[ー〜～]*(?=\s|$))re",
    uR"re((?<=\s|^)えー[と]?(?=\s|$|、|。))re",
    uR"re((?<=\s|^)まあ[ー〜～]*(?=\s|$))re",
    uR"re(なんか(?=\s*(?:あの|えー|まあ|その)))re",
    uR"re(ちょっと(?=\s*(?:あの|えー)))re",
};
constexpr QStringView kKorean[] = {
    uR"re((?<=\s|^)음{2,}(?=\s|$))re",
    uR"re((?<=\s|^)어{2,}(?=\s|$))re",
    uR"re((?<=\s|^)그{2,}(?=\s|$))re",
    uR"re(이제,\s)re",
    uR"re(뭐,\s)re",
    uR"re(약간,\s)re",
};
constexpr QStringView kChinese[] = {
    uR"re(嗯+)re",
    uR"re(呃+)re",
    uR"re(那个(?=\s*(?:嗯|呃|就是|那个|这个)))re",
    uR"re(就是说?(?=\s*(?:嗯|呃|那个|这个|就是)))re",
    uR"re(然后(?=\s*(?:嗯|呃|那个|这个|就是)))re",
    uR"re(这个(?=\s*(?:嗯|呃|就是|那个|这个)))re",
};
constexpr QStringView kRussian[] = {
    uR"re((?<![\w-])э+м*(?![\w-]))re",
    uR"re(\bну,(?:\s|$))re",
    uR"re(\bвот,(?:\s|$))re",
    uR"re(\bкороче,(?:\s|$))re",
    uR"re(\bтипа,(?:\s|$))re",
};
constexpr QStringView kDutch[] = {
    uR"re((?<![\w-])uh+(?![\w-]))re",
    uR"re((?<![\w-])uhm+(?![\w-]))re",
    uR"re(\bnou,\s)re",
    uR"re(\bzeg maar,\s)re",
};
constexpr QStringView kTurkish[] = {
    uR"re(\bşey,(?:\s|$))re",
    uR"re(\byani,(?:\s|$))re",
    uR"re(\bhani,(?:\s|$))re",
    uR"re(\bişte,(?:\s|$))re",
};
constexpr QStringView kHindi[] = {
    uR"re(\bमतलब,(?:\s|$))re",
    uR"re(\bवो,(?:\s|$))re",
    uR"re((?<![\w-])हां+(?![\w-]))re",
};
constexpr QStringView kPolish[] = {
    uR"re((?<![\w-])yy+(?![\w-]))re",
    uR"re((?<![\w-])ee+(?![\w-]))re",
    uR"re(\bno,\s)re",
    uR"re(\btak jakby,\s)re",
    uR"re(\bpo prostu,\s)re",
    uR"re(\bwięc,?\s(?=\s*(?:yy|ee)))re",
};
constexpr QStringView kSwedish[] = {
    uR"re((?<![\w-])eh+(?![\w-]))re",
    uR"re((?<![\w-])hmm+(?![\w-]))re",
    uR"re((?<![\w-])ah+(?![\w-]))re",
    uR"re(\bliksom,\s)re",
    uR"re(\btypen?,\s)re",
    uR"re(\balltså,?\s(?=\s*(?:eh|hmm)))re",
};

struct LanguagePatterns {
    QStringView code;
    std::span<const QStringView> patterns;
};

constexpr LanguagePatterns kFillerPatterns[] = {
    {u"en", kEnglish},
    {u"es", kSpanish},
    {u"fr", kFrench},
    {u"de", kGerman},
    {u"pt", kPortuguese},
    {u"it", kItalian},
    {u"ja", kJapanese},
    {u"ko", kKorean},
    {u"zh", kChinese},
    {u"ru", kRussian},
    {u"nl", kDutch},
    {u"tr", kTurkish},
    {u"hi", kHindi},
    {u"pl", kPolish},
    {u"sv", kSwedish},
};

const std::pair<QStringView, QStringView> kDetectionAliases[] = {
    {u"zh-Hans", u"zh"},
    {u"zh-Hant", u"zh"},
    {u"pt-BR", u"pt"},
    {u"pt-PT", u"pt"},
};

constexpr qsizetype kDetectionCharacters = 200;

// The fixed expressions are part of the program: one that does not compile
// is a defect of the build (another ICU), not of the user's text. Its step is
// then left out (an expression that matches nothing stands in), so the text
// is never lost to it.
IcuRegex mustCompile(QStringView pattern, int flags = 0) {
    if (std::optional<IcuRegex> regex = IcuRegex::compile(pattern, flags))
        return std::move(*regex);
    logLine(u"FillerWordRemover", u"built-in pattern does not compile, its step is left out: "_s + pattern.toString());
    return *IcuRegex::compile(u"(?!)");
}

struct FixedExpressions {
    IcuRegex lineStartTrailer = mustCompile(uR"re([^\S\r\n]*[,;:，、]+)re");
    IcuRegex commaTrailer = mustCompile(uR"re([^\S\r\n]*[,，])re");
    IcuRegex wordRepeat = mustCompile(uR"re((\b\w+\b)(\s+\1){2,})re", IcuRegex::caseInsensitive);
    IcuRegex characterRepeat = mustCompile(uR"re(([\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}])\1{2,})re");
    IcuRegex horizontalRun = mustCompile(uR"re([^\S\r\n]{2,})re");
    IcuRegex spaceBeforeMark = mustCompile(uR"re([^\S\r\n]+([,\.!\?;:，。！？；：]))re");
    IcuRegex lineIndent = mustCompile(uR"re((?m)^[^\S\r\n]+)re");
};

const FixedExpressions& fixed() {
    static const FixedExpressions expressions;
    return expressions;
}

bool isLineBreakCodeUnit(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

QList<IcuRegex> compiledList(const QStringList& patterns) {
    QList<IcuRegex> compiled;
    for (const QString& pattern : patterns) {
        if (std::optional<IcuRegex> regex = IcuRegex::compile(pattern, IcuRegex::caseInsensitive))
            compiled.append(std::move(*regex));
    }
    return compiled;
}

// The text after the matches handled so far, kept as ranges of the text the
// pattern was matched in (the vector's last range comes first in reading
// order), so that deleting a match costs nothing but its trailer lookup.
class KeptTail {
public:
    explicit KeptTail(QStringView text) : m_text(text) {}

    void prepend(qsizetype start, qsizetype end) {
        if (end > start)
            m_ranges.push_back({start, end});
    }

    // The length of the trailer's match at the start of the tail.
    qsizetype trailerLength(const IcuRegex& trailer) const {
        // A trailer is a short run of spaces and marks: look at the first few
        // characters, and at more only when the match fills them all.
        for (qsizetype window = 32;; window *= 2) {
            const QString head = this->head(window);
            const std::optional<qsizetype> length = trailer.matchLengthAt(head, 0);
            if (!length)
                return 0;
            if (*length < head.size() || head.size() < window)
                return *length;
        }
    }

    void dropFront(qsizetype count) {
        while (count > 0 && !m_ranges.empty()) {
            Range& first = m_ranges.back();
            const qsizetype length = first.end - first.start;
            if (length <= count) {
                count -= length;
                m_ranges.pop_back();
            } else {
                first.start += count;
                count = 0;
            }
        }
    }

    void appendTo(QString& out) const {
        for (auto range = m_ranges.rbegin(); range != m_ranges.rend(); ++range)
            out.append(m_text.sliced(range->start, range->end - range->start));
    }

private:
    struct Range {
        qsizetype start;
        qsizetype end;
    };

    QString head(qsizetype length) const {
        QString head;
        for (auto range = m_ranges.rbegin(); range != m_ranges.rend() && head.size() < length; ++range)
            head.append(m_text.sliced(range->start, std::min(range->end - range->start, length - head.size())));
        return head;
    }

    QStringView m_text;
    std::vector<Range> m_ranges;
};

// One pattern's matches deleted from the last to the first, each with the
// comma or line-start trailer that its place calls for.
QString deleteMatches(const QString& text, const QList<IcuRegex::Match>& matches) {
    const FixedExpressions& expressions = fixed();
    KeptTail tail(text);
    qsizetype frontier = text.size();
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const qsizetype start = match->start;
        const qsizetype end = std::min(match->start + match->length, frontier);
        tail.prepend(end, frontier);
        // Spaces and tabs are all in the Basic Multilingual Plane, so a
        // surrogate stops the walk as any other character does.
        qsizetype before = start;
        while (before > 0 && isSpaceOrTab(text[before - 1].unicode()))
            --before;
        if (before == 0 || isLineBreakCodeUnit(text[before - 1].unicode()))
            tail.dropFront(tail.trailerLength(expressions.lineStartTrailer));
        else if (text[before - 1] == u',' || text[before - 1] == u'\uFF0C')
            tail.dropFront(tail.trailerLength(expressions.commaTrailer));
        frontier = start;
    }
    QString result = text.first(frontier);
    tail.appendTo(result);
    return result;
}

QString removeCompiledMatches(const QString& text, const QList<IcuRegex>& patterns) {
    QString current = text;
    for (const IcuRegex& pattern : patterns) {
        const QList<IcuRegex::Match> matches = pattern.matches(current);
        if (!matches.isEmpty())
            current = deleteMatches(current, matches);
    }
    return current;
}

QString removeFillerWordsOfLanguage(const QString& text, const QString& code) {
    QString result = text;
    const auto patterns = compiledPatterns().constFind(code);
    if (patterns != compiledPatterns().cend())
        result = removeCompiledMatches(result, *patterns);
    return tidy(collapseRepeats(result));
}

} // namespace

const QHash<QString, QStringList>& fillerPatterns() {
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> patterns;
        for (const LanguagePatterns& language : kFillerPatterns) {
            QStringList& entry = patterns[language.code.toString()];
            for (QStringView pattern : language.patterns)
                entry.append(pattern.toString());
        }
        return patterns;
    }();
    return table;
}

const QHash<QString, QList<IcuRegex>>& compiledPatterns() {
    static const QHash<QString, QList<IcuRegex>> table = [] {
        QHash<QString, QList<IcuRegex>> compiled;
        const QHash<QString, QStringList>& patterns = fillerPatterns();
        for (auto entry = patterns.cbegin(); entry != patterns.cend(); ++entry)
            compiled.insert(entry.key(), compiledList(entry.value()));
        return compiled;
    }();
    return table;
}

QString languageCode(const QString& text, TranscriptionLanguage language, const DominantLanguageRecognizer& recognizer) {
    if (language == TranscriptionLanguage::simplifiedChinese || language == TranscriptionLanguage::traditionalChinese)
        return u"zh"_s;
    if (language == TranscriptionLanguage::automatic)
        return detectLanguageCode(text, recognizer);
    const QString code = transcriptionLanguageCode(language);
    return fillerPatterns().contains(code) ? code : detectLanguageCode(text, recognizer);
}

QString detectLanguageCode(const QString& text, const DominantLanguageRecognizer& recognizer) {
    const std::optional<QString> identifier =
        recognizer.dominantLanguage(leadingUserPerceivedCharacters(text, kDetectionCharacters).toString());
    if (!identifier)
        return u"en"_s;
    for (const auto& [alias, code] : kDetectionAliases) {
        if (*identifier == alias)
            return code.toString();
    }
    return identifier->left(2);
}

QString removeMatches(const QString& text, const QStringList& patterns) {
    const QHash<QString, QStringList>& table = fillerPatterns();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.value() == patterns)
            return removeCompiledMatches(text, compiledPatterns().value(entry.key()));
    }
    return removeCompiledMatches(text, compiledList(patterns));
}

QString collapseRepeats(const QString& text) {
    const FixedExpressions& expressions = fixed();
    const QString words = expressions.wordRepeat.replaceAll(text, u"$1");
    return expressions.characterRepeat.replaceAll(words, u"$1");
}

QString tidy(const QString& text) {
    const FixedExpressions& expressions = fixed();
    QString result = expressions.horizontalRun.replaceAll(text, u" ");
    result = expressions.spaceBeforeMark.replaceAll(result, u"$1");
    result = expressions.lineIndent.replaceAll(result, u"");
    return trimmedSpacesAndTabs(result);
}

QString removeFillerWords(const QString& text, TranscriptionLanguage language,
                          const DominantLanguageRecognizer& recognizer) {
    if (text.isEmpty())
        return text;
    return removeFillerWordsOfLanguage(text, languageCode(text, language, recognizer));
}

QString removeFillerWordsPreservingTimestamps(const QString& text, TranscriptionLanguage language,
                                              const DominantLanguageRecognizer& recognizer) {
    if (text.isEmpty())
        return text;
    struct Line {
        // The break before the line, as the text has it; none for the first.
        QStringView separator;
        QStringView line;
        // One of the timed lines every reader finds, not a line of the
        // words before them.
        bool timed = false;
        qsizetype prefixEnd = -1; // after the "]", or -1 for a line kept as it is
        qsizetype spaces = 0;
    };
    QList<Line> lines;
    QString rests;
    // Counted as they are gathered: the recogniser sees the first 200
    // characters, however many code units they take.
    qsizetype restsCharacters = 0;
    const auto addLine = [&](QStringView separator, QStringView line, bool timed) {
        const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
        if (close < 0) {
            lines.append({separator, line, timed});
            return;
        }
        qsizetype restStart = close + 1;
        while (restStart < line.size() && line[restStart] == u' ')
            ++restStart;
        lines.append({separator, line, timed, close + 1, restStart - (close + 1)});
        if (restsCharacters < kDetectionCharacters) {
            const QStringView rest = line.sliced(restStart);
            rests += rest;
            rests += u'\n';
            restsCharacters += userPerceivedCharacterCount(rest.toString()) + 1;
        }
    };
    // A timed line is cut as every reader cuts it, so the words after a
    // line break inside it are cleaned with it and go or stay with it. What
    // holds no line's times (the words before the first timed line, a whole
    // text without one) is no reader's timed line: there every line feed
    // ends a line, and the "[...]" prefix alone makes one timed.
    qsizetype previousEnd = 0;
    for (const QStringView whole : timedTranscriptLines(text)) {
        const qsizetype start = whole.data() - text.constData();
        const QStringView separator = QStringView(text).sliced(previousEnd, start - previousEnd);
        previousEnd = start + whole.size();
        if (holdsLineTimes(whole)) {
            addLine(separator, whole, true);
            continue;
        }
        const QList<QStringView> pieces = whole.split(u'\n');
        for (qsizetype piece = 0; piece < pieces.size(); ++piece)
            addLine(piece == 0 ? separator : QStringView(u"\n"), pieces.at(piece), false);
    }
    if (std::none_of(lines.cbegin(), lines.cend(), [](const Line& line) { return line.prefixEnd >= 0; }))
        return text;
    // One language for the whole text, judged by the beginning of its lines'
    // texts: a single timed line is mostly too short for the recogniser, and
    // each line judged alone would be cleaned by another language's list.
    const QString code = languageCode(rests, language, recognizer);
    QString kept;
    bool keptAny = false;
    for (const Line& line : lines) {
        QString cleanedLine;
        if (line.prefixEnd < 0) {
            cleanedLine = line.line.toString();
        } else {
            const QString rest = line.line.sliced(line.prefixEnd + line.spaces).toString();
            const QString cleaned = rest.isEmpty() ? rest : removeFillerWordsOfLanguage(rest, code);
            // A timed line's words are trimmed of line breaks too, as every
            // reader takes them: a break that stood between a removed filler
            // and the words goes with it, and breaks alone are nothing left.
            const QStringView words = line.timed ? trimmedWhitespace(cleaned) : QStringView(cleaned);
            if (words.isEmpty())
                continue;
            cleanedLine = line.line.first(line.prefixEnd).toString() +
                          QString(std::max<qsizetype>(line.spaces, 1), u' ');
            cleanedLine += words;
        }
        if (keptAny)
            kept += line.separator;
        kept += cleanedLine;
        keptAny = true;
    }
    return kept;
}

} // namespace FillerWordRemover
