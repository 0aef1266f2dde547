/*
 * Renders a meeting transcript as Markdown and saves it as one file in the session folder. The
 * renderer collects lines in a list: a head with the title and facts, then notes, summary, markers
 * and segments, where a missing part leaves out its heading too. The save function renders,
 * encodes as UTF-8 and writes durably through the given file operations, and turns a thrown error
 * into a log line and an empty result.
 */
#include "export/MeetingTranscriptMarkdown.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/LinuxFileOps.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "meeting/store/MeetingTranscript.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"MeetingMarkdown";
// Blank, U+2014 EM DASH, blank.
QString dash() {
    return u" \u2014 "_s;
}

constexpr LocalizedText kMarkersTitle{"MeetingMarkdown", "meeting_markers_title", "Meeting markers section title",
                                      "Markers"};
constexpr LocalizedText kSpeakerMe{"MeetingMarkdown", "speaker_me", "Meeting speaker label for local user", "Me"};
constexpr LocalizedText kSpeakerOthers{"MeetingMarkdown", "speaker_others",
                                       "Meeting speaker label for remote participants", "Others"};

// Qt has no medium date style: the locale's short date and short time.
QString dateText(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

// Whole seconds toward zero; the pipeline gives only finite times, and
// anything else reads as 0 rather than as an undefined conversion.
qint64 wholeSeconds(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    // Drops the fraction: 59.9 gives 59 and -0.5 gives 0.
    return qint64(std::trunc(seconds));
}

// Hours appear only from 3600 on and are not padded: 3599 gives 59:59, 3725 gives 1:02:05. Expects
// no negative value; both callers clamp to 0 first.
QString clockText(qint64 seconds) {
    if (seconds < 3600)
        return QString::asprintf("%02lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// The local user is tested first, so a name on that label is not shown. A remote speaker without a
// name gets the general label.
QString speakerText(const SpeakerLabel& speaker) {
    if (speaker.isMe())
        return kSpeakerMe.text();
    return speaker.name ? *speaker.name : kSpeakerOthers.text();
}

QString describeWriteError(const std::exception& error) {
    // Our errors keep paths out of their log detail; anything else may not.
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->logDetail();
    return redactedPathsInText(QString::fromUtf8(error.what()));
}

} // namespace

QString renderMeetingTranscriptMarkdown(const MeetingTranscript& transcript, const QDateTime& now) {
    QStringList lines;
    lines << u"# "_s + transcript.meetingName << QString();

    QString date = u"**Date:** "_s + dateText(transcript.startDate);
    if (transcript.endDate)
        date += dash() + dateText(*transcript.endDate);
    lines << date;
    if (transcript.appName)
        lines << u"**App:** "_s + *transcript.appName;
    if (transcript.sourceURL)
        lines << u"**Source:** "_s + *transcript.sourceURL;
    if (!transcript.attendees.isEmpty())
        lines << u"**Attendees:** "_s + QStringList(transcript.attendees).join(u", "_s);
    lines << u"**Duration:** "_s + transcript.formattedDuration(now) << QString();

    if (!transcript.notes.isEmpty())
        lines << u"## Notes"_s << QString() << transcript.notes << QString();
    if (transcript.summary)
        lines << u"## Summary"_s << QString() << *transcript.summary << QString();

    if (!transcript.markers.isEmpty()) {
        lines << u"## "_s + kMarkersTitle.text() << QString();
        for (const MeetingMarker& marker : transcript.markers) {
            // A marker before the start reads 00:00; one at 75.4 reads 01:15.
            QString line = u"- ["_s + clockText(std::max<qint64>(wholeSeconds(marker.timestamp), 0)) + u']';
            const QString title = marker.title.value_or(QString()).trimmed();
            // A title that is missing or only blanks leaves the time alone, without a dangling
            // dash.
            if (!title.isEmpty())
                line += dash() + title;
            lines << line;
        }
        // List items stay on adjacent lines, so one blank line after the last is enough.
        lines << QString();
    }

    if (!transcript.segments.isEmpty()) {
        lines << u"## Transcript"_s << QString();
        // The given order is not relied on; the segments are sorted for the output and the
        // transcript itself stays as it is.
        for (const TranscriptSegment& segment : sortTranscriptSegments(transcript.segments)) {
            // Segments never start before the meeting; a negative start reads 00:00.
            const qint64 start = std::max<qint64>(wholeSeconds(segment.startTime), 0);
            // The blank line after each segment makes it a paragraph of its own; Markdown would
            // otherwise run neighbouring lines together.
            lines << u"**["_s + clockText(start) + u"] "_s + speakerText(segment.speaker) + u":** "_s + segment.text
                  << QString();
        }
    }
    // join puts breaks only between entries. The last entry is empty whichever sections were
    // written, and that gives the final line break; a new section has to end with an empty entry
    // too.
    return lines.join(u'\n');
}

std::optional<QString> saveMeetingTranscriptMarkdown(const MeetingTranscript& transcript,
                                                     const QString& sessionFolder, const QDateTime& now) {
    return saveMeetingTranscriptMarkdown(transcript, sessionFolder, now, LinuxFileOps::shared());
}

std::optional<QString> saveMeetingTranscriptMarkdown(const MeetingTranscript& transcript,
                                                     const QString& sessionFolder, const QDateTime& now,
                                                     FileOps& ops) {
    const QString path = QDir(sessionFolder).filePath(u"transcript.md"_s);
    // Rendering and encoding stand inside the try as well, so a std::exception from them also ends
    // as a logged failure.
    try {
        writeFileDurably(path, renderMeetingTranscriptMarkdown(transcript, now).toUtf8(), ops);
    } catch (const std::exception& error) {
        logLine(kTag, u"Failed to save: "_s + describeWriteError(error));
        return std::nullopt;
    }
    logLine(kTag, u"Saved to "_s + redactedPath(path));
    return path;
}
