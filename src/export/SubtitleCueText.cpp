#include "export/SubtitleCueText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

// Any decimal digit, as the line reader's \d takes one.
bool isDigitAt(QStringView text, qsizetype at) {
    return at < text.size() && text[at].isDigit();
}

// Whether the text starts with the times of a timed line,
// "[HH:MM:SS.mmm --> HH:MM:SS.mmm]", hours of two digits or more.
bool startsWithLineTimes(QStringView text) {
    qsizetype at = 0;
    const auto takes = [&](char16_t unit) {
        if (at >= text.size() || text[at] != unit)
            return false;
        ++at;
        return true;
    };
    const auto digits = [&](qsizetype fewest, bool orMore) {
        const qsizetype from = at;
        while (isDigitAt(text, at) && (orMore || at - from < fewest))
            ++at;
        return at - from >= fewest;
    };
    const auto time = [&] {
        return digits(2, true) && takes(u':') && digits(2, false) && takes(u':') && digits(2, false) &&
               takes(u'.') && digits(3, false);
    };
    return takes(u'[') && time() && takes(u' ') && takes(u'-') && takes(u'-') && takes(u'>') && takes(u' ') &&
           time() && takes(u']');
}

// Whether a line (no line break in it) holds a line's times anywhere: the
// reader takes such a line as a timed line of its own, whatever stands before
// the bracket.
bool holdsLineTimes(QStringView line) {
    for (qsizetype at = line.indexOf(u'['); at >= 0; at = line.indexOf(u'[', at + 1)) {
        if (startsWithLineTimes(line.sliced(at)))
            return true;
    }
    return false;
}

bool isWhitespaceUnit(QChar c) {
    // Every line break and blank is a whitespace scalar in the Basic Multilingual Plane.
    return !c.isSurrogate() && isWhitespaceScalar(c.unicode());
}

} // namespace

namespace SubtitleCueText {

QString timedLinesOnOneLineEach(const QString& timestampedText) {
    const QStringView text(timestampedText);
    QString lines;
    lines.reserve(text.size());
    bool changed = false;
    // A run of whitespace is judged once, by what follows it: a line break in
    // it ends the line only where the next words open another timed line or
    // nothing follows; anywhere else it stands between two words of one line.
    qsizetype runEnd = -1;
    bool runEndsLine = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isLineBreak(c.unicode())) {
            lines.append(c);
            continue;
        }
        if (i >= runEnd) {
            runEnd = i + 1;
            while (runEnd < text.size() && isWhitespaceUnit(text[runEnd]))
                ++runEnd;
            qsizetype lineEnd = runEnd;
            while (lineEnd < text.size() && !isLineBreak(text[lineEnd].unicode()))
                ++lineEnd;
            runEndsLine = runEnd == text.size() || holdsLineTimes(text.sliced(runEnd, lineEnd - runEnd));
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            changed = true;
            continue;
        }
        const QChar replacement = runEndsLine ? QChar(u'\n') : QChar(u' ');
        changed = changed || c != replacement;
        lines.append(replacement);
    }
    return changed ? lines : timestampedText;
}

std::optional<QString> timedLinesOnOneLineEach(const std::optional<QString>& timestampedText) {
    if (!timestampedText)
        return std::nullopt;
    return timedLinesOnOneLineEach(*timestampedText);
}

QList<qsizetype> wordTokenStarts(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !words)
        return {};
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    words->setText(unicode);
    QList<qsizetype> starts;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        if (words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            starts.append(start);
    }
    return starts;
}

} // namespace SubtitleCueText
