/*
 * Builds the text of a transcript's Markdown copy and formats durations for it. transcriptMarkdown
 * appends the parts in file order, and the creation time in local time serves both the front
 * matter and the title. Parts that have no usable value are left out whole, never written empty.
 */
#include "library/storage/markdown/TranscriptMarkdown.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString titleLabel(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick: return u"Quick Note"_s;
    case MessageSourceType::recorded: return u"Recording"_s;
    case MessageSourceType::imported: return u"Import"_s;
    case MessageSourceType::meeting: return u"Meeting"_s;
    }
    return QString();
}

QString twoDigits(qint64 value) {
    // Two is the least width, not a limit: 7 gives "07" and 120 hours stay "120".
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

} // namespace

std::optional<QString> formatTranscriptDuration(double seconds) {
    // 2^63 is exact as a double; anything from there on does not convert.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting NaN or a value outside the range to qint64 is undefined. The lower bound itself
    // passes, because -2^63 is a valid qint64 while 2^63 is not.
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
        return std::nullopt;
    // 3725.9 becomes 3725: 3725 % 3600 / 60 is 2 minutes, 3725 % 60 is 5 seconds and 3725 / 3600
    // is 1 hour, giving "01:02:05". 3599.9 stays below the hour as "59:59".
    const qint64 whole = static_cast<qint64>(seconds);
    const qint64 minutes = whole % 3600 / 60;
    const qint64 rest = whole % 60;
    if (whole < 3600)
        return twoDigits(minutes) + u':' + twoDigits(rest);
    return twoDigits(whole / 3600) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
}

QString transcriptMarkdown(const QString& transcript, const std::optional<QString>& timestampedText,
                           MessageSourceType source, const QString& audioFileName,
                           std::optional<double> durationSeconds, const QDateTime& createdAt) {
    const QString created = createdAt.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
    QString text;
    text += u"---\n"_s;
    text += u"created: "_s + created + u'\n';
    text += u"source: "_s + messageSourceTypeRawText(source) + u'\n';
    if (durationSeconds) {
        // A duration that cannot be formatted drops the line. The quotes matter, since some YAML
        // readers take a bare 12:34 for a base-60 number.
        if (const std::optional<QString> duration = formatTranscriptDuration(*durationSeconds))
            text += u"duration: \""_s + *duration + u"\"\n"_s;
    }
    text += u"audio: "_s + audioFileName + u'\n';
    text += u"tags: [transcript]\n"_s;
    text += u"---\n\n"_s;
    text += u"# "_s + created + u' ' + titleLabel(source) + u"\n\n"_s;
    text += transcript;
    if (timestampedText && !timestampedText->isEmpty()) {
        text += u"\n\n---\n\n"_s;
        text += u"<details>\n<summary>Timestamped Transcript</summary>\n\n"_s;
        text += u"```\n"_s + *timestampedText + u"\n```\n"_s;
        text += u"</details>\n"_s;
    }
    return text;
}
