/*
 * Turns one paragraph into values a QML view can bind to. Only a new text or a new search makes
 * readLines parse again, and linesChanged follows only when the resulting rows differ. The time
 * labels are worked out from the start time at each read and refresh through paragraphChanged.
 */
#include "ui/qml/detail/TranscriptParagraphReader.h"

#include "speakers/alignment/SpeakerLabels.h"
#include "text/SearchTextQuery.h"
#include "ui/detail/MeetingParagraphLines.h"
#include "ui/detail/TranscriptParagraphLabels.h"

using namespace Qt::Literals::StringLiterals;

TranscriptParagraphReader::TranscriptParagraphReader(QObject* parent) : QObject(parent) {}

void TranscriptParagraphReader::setParagraph(const TranscriptParagraph& paragraph) {
    if (paragraph == m_paragraph)
        return;
    // Must be compared before the assignment below replaces the old text. A paragraph that differs
    // only in its start time refreshes the labels without another parse.
    const bool textChanged = paragraph.text != m_paragraph.text;
    m_paragraph = paragraph;
    // The rows are still the old ones while this signal runs; linesChanged announces the new ones.
    Q_EMIT paragraphChanged();
    if (textChanged)
        readLines();
}

void TranscriptParagraphReader::setSearchText(const QString& searchText) {
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    Q_EMIT searchTextChanged();
    readLines();
}

void TranscriptParagraphReader::readLines() {
    QVariantList rows;
    // Text that does not parse leaves the rows empty, which is also what makes isMeeting false.
    if (const std::optional<QList<MeetingLineInfo>> lines = parseMeetingLines(m_paragraph.text)) {
        // One query for the whole paragraph, not one per line.
        const SearchTextQuery query =
            m_searchText.isEmpty() ? SearchTextQuery() : SearchTextQuery::scriptVariants(m_searchText);
        for (qsizetype index = 0; index < lines->size(); ++index) {
            const MeetingLineInfo& line = (*lines)[index];
            QVariantList marks;
            for (const CharacterRange& mark : meetingLineSearchMarks(line, query))
                marks.append(QVariantMap{{u"start"_s, int(mark.start)}, {u"end"_s, int(mark.end)}});
            rows.append(QVariantMap{{u"speaker"_s, line.speaker},
                                    {u"text"_s, line.text},
                                    {u"isMe"_s, line.isMe},
                                    {u"showsSpeaker"_s, meetingLineShowsSpeaker(*lines, index)},
                                    {u"topPadding"_s, meetingLineTopPadding(*lines, index)},
                                    {u"isSilence"_s, isMeetingSilenceLine(line)},
                                    {u"searchMarks"_s, marks}});
        }
    }
    // The rows are compared with their marks and padding included. In a paragraph without meeting
    // lines, a new search compares empty with empty, so only searchTextChanged goes out.
    if (rows == m_meetingLines)
        return;
    m_meetingLines = std::move(rows);
    Q_EMIT linesChanged();
}

QString TranscriptParagraphReader::timestampLabel() const {
    // The leading :: picks the free function. Without it the name would find this member, which
    // takes no argument.
    return ::timestampLabel(m_paragraph.startTime);
}

QString TranscriptParagraphReader::clockLabel() const {
    return formatClockDuration(m_paragraph.startTime);
}

QString TranscriptParagraphReader::timestampAccessibleName() const {
    return ::timestampAccessibleName(m_paragraph.startTime, timestampLabel());
}

QString TranscriptParagraphReader::clockAccessibleName() const {
    return ::timestampAccessibleName(m_paragraph.startTime, clockLabel());
}

// This and the three texts below are CONSTANT properties, so a QML binding is not told to read
// them again.
QString TranscriptParagraphReader::playFromTimestampText() const {
    return TranscriptParagraphTexts::kPlayFromTimestamp.text();
}

QString TranscriptParagraphReader::editText() const {
    return TranscriptParagraphTexts::kEditTranscription.text();
}

QString TranscriptParagraphReader::saveText() const {
    return TranscriptParagraphTexts::kSaveEdits.text();
}

QString TranscriptParagraphReader::cancelText() const {
    return TranscriptParagraphTexts::kCancelEdits.text();
}
