/*
 * Splits a meeting paragraph's text into spoken lines, then answers how each is laid out and
 * marked. The parsed list feeds the other functions: speaker label and top padding compare a line
 * with the one before it, so they need the whole list in its order.
 */
#include "ui/detail/MeetingParagraphLines.h"

#include "speakers/alignment/SpeakerLabelTexts.h"
#include "text/SearchTextQuery.h"
#include "ui/detail/TranscriptSegmentText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Only spaces and tabs: a line of the paragraph holds no line break.
QStringView trimmedHorizontalSpace(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    // Stopping at `from` makes all-blank text give an empty view, not a negative length.
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.sliced(from, to - from);
}

} // namespace

std::optional<QList<MeetingLineInfo>> parseMeetingLines(QStringView text) {
    QList<MeetingLineInfo> lines;
    const QString me = kSpeakerMeLabel.text();
    const QString others = kSpeakerOthersLabel.text();
    for (const QStringView piece : text.split(u'\n')) {
        if (!piece.startsWith(u'['))
            continue;
        const qsizetype closing = piece.indexOf(u']');
        if (closing < 0)
            continue;
        // "[00:05] Me: at 9:30" leaves "Me: at 9:30"; only the first colon splits, so the text
        // stays "at 9:30".
        const QStringView rest = trimmedHorizontalSpace(piece.sliced(closing + 1));
        const qsizetype colon = rest.indexOf(u':');
        if (colon < 0)
            continue;
        // Compares with the literal "Me", not the localized label; any other name counts as the
        // others.
        const bool isMe = rest.first(colon) == u"Me";
        lines.append({isMe ? me : others, trimmedHorizontalSpace(rest.sliced(colon + 1)).toString(), isMe});
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines;
}

bool meetingLineShowsSpeaker(const QList<MeetingLineInfo>& lines, qsizetype index) {
    // Index 0 is true even for an empty list; other out-of-range indexes are false.
    if (index <= 0 || index >= lines.size())
        return index == 0;
    return lines[index - 1].isMe != lines[index].isMe;
}

double meetingLineTopPadding(const QList<MeetingLineInfo>& lines, qsizetype index) {
    if (index == 0)
        return 0;
    return meetingLineShowsSpeaker(lines, index) ? 24 : 14;
}

bool isMeetingSilenceLine(const MeetingLineInfo& line) {
    return line.text == u"(silence)"_s;
}

QList<CharacterRange> meetingLineSearchMarks(const MeetingLineInfo& line, const SearchTextQuery& query) {
    // A silence line is never marked, even when the query matches its placeholder.
    if (query.isEmpty() || isMeetingSilenceLine(line))
        return {};
    return searchMarkRanges(query, line.text);
}
