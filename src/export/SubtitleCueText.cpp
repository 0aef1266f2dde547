#include "export/SubtitleCueText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

bool isAsciiDigitAt(QStringView text, qsizetype at) {
    return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
}

// Whether the text starts with the times of a timed line,
// "[HH:MM:SS.mmm --> ", hours of two digits or more.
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
        while (isAsciiDigitAt(text, at) && (orMore || at - from < fewest))
            ++at;
        return at - from >= fewest;
    };
    return takes(u'[') && digits(2, true) && takes(u':') && digits(2, false) && takes(u':') && digits(2, false) &&
           takes(u'.') && digits(3, false) && takes(u' ') && takes(u'-') && takes(u'-') && takes(u'>') && takes(u' ');
}

} // namespace

namespace SubtitleCueText {

QString timedLinesOnOneLineEach(const QString& timestampedText) {
    const auto needsWork = [](QChar c) { return c != u'\n' && isLineBreak(c.unicode()); };
    if (std::none_of(timestampedText.cbegin(), timestampedText.cend(), needsWork))
        return timestampedText;
    QString lines;
    lines.reserve(timestampedText.size());
    const QStringView text(timestampedText);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!needsWork(c)) {
            lines.append(c);
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;
        } else if (startsWithLineTimes(text.sliced(i + 1))) {
            lines.append(u'\n');
        } else {
            lines.append(u' ');
        }
    }
    return lines;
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
