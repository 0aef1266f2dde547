#pragma once

#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SearchTextQuery;

// A meeting note's paragraph read as a small conversation: one line per
// utterance, "[00:01:05] Me: hello", with the side named where it changes.
// Pure; any thread (the page calls it on the GUI thread).

struct MeetingLineInfo {
    // The side's label: the local participant's or the other participants'.
    QString speaker;
    // The utterance, trimmed of spaces and tabs.
    QString text;
    // Written "Me", exactly.
    bool isMe = false;
    bool operator==(const MeetingLineInfo&) const = default;
};

// The lines of the text that have the meeting form: a "[" first, text up to
// the first "]", then a speaker word up to the first ":" and the utterance.
// Every other line is skipped; none when no line qualifies. All remote
// speakers share one label: the written word is not kept.
std::optional<QList<MeetingLineInfo>> parseMeetingLines(QStringView text);

// The side is named over the first line and wherever it changes from the
// line before; only the side is compared, never the label.
bool meetingLineShowsSpeaker(const QList<MeetingLineInfo>& lines, qsizetype index);
// The space above a line: none over the first, 24 points where the side is
// named, 14 between lines of one side.
double meetingLineTopPadding(const QList<MeetingLineInfo>& lines, qsizetype index);
// A line that only says "(silence)": set apart, never searched.
bool isMeetingSilenceLine(const MeetingLineInfo& line);

// What the search finds in one utterance, in its user-perceived characters;
// nothing for a silence line or an empty query.
QList<CharacterRange> meetingLineSearchMarks(const MeetingLineInfo& line, const SearchTextQuery& query);
