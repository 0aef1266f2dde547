#include "EditableSubtitleSegment.h"

#include "text/ClockTimestamp.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression& subtitleEntryPattern() {
    // A cue's text runs lazily up to the next clock stamp or the end of the
    // whole text; "." crosses line breaks so unstamped lines join the cue.
    static const QRegularExpression pattern(
        uR"(\[(\d{2}:\d{2}:\d{2}\.\d{3}) --> (\d{2}:\d{2}:\d{2}\.\d{3})\]\s*(.+?)(?=\[\d{2}:\d{2}:\d{2}\.\d{3}|$))"_s,
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Whether an entry's stamp opens at `at`: "[" and a clock time with
// milliseconds, where the pattern's lookahead stops. Read by hand, as the
// pattern's \d reads any decimal digit: a fresh regular-expression match
// would check the whole text's UTF-16 again for every cue.
bool startsWithSubtitleStamp(const QString& text, qsizetype at) {
    static constexpr char16_t kShape[] = u"[00:00:00.000";
    constexpr qsizetype kLength = sizeof kShape / sizeof kShape[0] - 1;
    if (at < 0 || text.size() - at < kLength) return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        const QChar c = text[at + i];
        if (kShape[i] == u'0' ? !c.isDigit() : c != QChar(kShape[i])) return false;
    }
    return true;
}

std::optional<qint64> subtitleClockPiece(const QString& piece) {
    // Digits only: a sign or blanks make the clock unreadable.
    for (QChar c : piece) {
        if (!c.isDigit()) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

QJsonObject EditableSubtitleSegment::toJson() const {
    QJsonObject object;
    object.insert(u"id"_s, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(u"text"_s, text);
    object.insert(u"startTime"_s, startTime);
    object.insert(u"endTime"_s, endTime);
    return object;
}

std::optional<EditableSubtitleSegment> EditableSubtitleSegment::fromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue text = object.value(u"text"_s);
    const QJsonValue start = object.value(u"startTime"_s);
    const QJsonValue end = object.value(u"endTime"_s);
    if (!id.isString() || !text.isString() || !start.isDouble() || !end.isDouble()) return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull()) return std::nullopt;
    return EditableSubtitleSegment{uuid, text.toString(), start.toDouble(), end.toDouble()};
}

std::optional<double> parseSubtitleClockTime(const QString& clock) {
    const QStringList parts = clock.split(u':', Qt::SkipEmptyParts);
    if (parts.size() != 3) return std::nullopt;
    const QStringList secondParts = parts[2].split(u'.', Qt::SkipEmptyParts);
    if (secondParts.size() != 2) return std::nullopt;
    const auto hours = subtitleClockPiece(parts[0]);
    const auto minutes = subtitleClockPiece(parts[1]);
    const auto seconds = subtitleClockPiece(secondParts[0]);
    const auto millis = subtitleClockPiece(secondParts[1]);
    if (!hours || !minutes || !seconds || !millis) return std::nullopt;
    return double(*hours) * 3600.0 + double(*minutes) * 60.0 + double(*seconds) + double(*millis) / 1000.0;
}

QList<EditableSubtitleSegment> EditableSubtitleSegment::parseTimestampedSegments(const QString& text) {
    QList<EditableSubtitleSegment> segments;
    const QRegularExpression& pattern = subtitleEntryPattern();
    if (!pattern.isValid()) return segments;
    // One global match per run of entries: PCRE2 checks the whole subject's
    // UTF-16 on every fresh match, so matching entry by entry from an offset
    // would cost the length of the text per cue.
    qsizetype offset = 0;
    bool restarted = true;
    while (restarted) {
        restarted = false;
        auto matches = pattern.globalMatch(text, offset);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.lastCapturedIndex() < 3) continue;
            // An entry whose text is blank: the lazy text must take at least
            // one character, so it would swallow the next entry whole, stamp
            // and all, and lose that cue's times. The blank entry is dropped
            // instead and matching starts again at the next stamp.
            if (startsWithSubtitleStamp(text, match.capturedStart(3))) {
                offset = match.capturedStart(3);
                restarted = true;
                break;
            }
            const auto start = parseSubtitleClockTime(match.captured(1));
            const auto end = parseSubtitleClockTime(match.captured(2));
            const QString cueText = match.captured(3).trimmed();
            if (!start || !end || *start >= *end || cueText.isEmpty()) continue;
            segments.append(EditableSubtitleSegment{QUuid::createUuid(), cueText, *start, *end});
        }
    }
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        if (a.startTime != b.startTime) return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });
    return segments;
}

QString EditableSubtitleSegment::timestampedText(const QList<EditableSubtitleSegment>& segments) {
    QStringList entries;
    entries.reserve(segments.size());
    for (const EditableSubtitleSegment& segment : segments) {
        entries.append(u"["_s + formatClockTimestamp(segment.startTime) + u" --> "_s +
                       formatClockTimestamp(segment.endTime) + u"] "_s + segment.text);
    }
    return entries.join(u'\n');
}
