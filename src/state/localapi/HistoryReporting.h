#pragma once

#include "api/protocol/HistoryRecords.h"

#include <QList>
#include <QString>

#include <optional>

class Message;
class SpeakerAlignment;
enum class MessageSourceType;

// What the local API reports of one note, shared by the history methods,
// "transcribe" and "speakers.run". GUI thread, as the notes are; characters
// are user-perceived characters throughout.

// The transcript a client sees: empty unless the note's resolved status is
// normal; then the edited text when it is not empty, else the text.
QString localApiReportedText(const Message& note);
// The title when it is not empty, else the imported file's name when not
// empty, else the first non-empty line of the reported text cut to 50
// characters; empty when there is none.
QString localApiReportedTitle(const Message& note);
// The raw text of a normal note when it is not empty and differs from the
// reported text.
std::optional<QString> localApiReportedRawText(const Message& note);
// The first thirteen fields of the note's route receipt; none without one.
std::optional<ASRRouteInfo> localApiRouteInfo(const Message& note);
// The note's speaker turns as the exports lay them out, against
// `timestampedText` in place of the note's own timed text when given; none
// when the note has no speaker data or nothing aligns.
std::optional<QList<SpeakerTurnInfo>> localApiSpeakerTurns(const Message& note, const SpeakerAlignment& alignment,
                                                           const std::optional<QString>& timestampedText = std::nullopt);
// Each turn's speaker, a line feed and its text; turns a blank line apart.
QString localApiSpeakerText(const QList<SpeakerTurnInfo>& turns);

// A moment as ISO 8601 text in UTC with whole seconds and the suffix Z.
QString localApiDateText(double secondsSince1970);
// "fn_quick", "recorded", "imported" or "meeting".
QString localApiSourceName(MessageSourceType source);
// The resolved status by its case name: "normal", "failed" or "noSpeech".
QString localApiStatusName(const Message& note);
// The note's summary as "history.list" lists it.
TranscriptSummary localApiTranscriptSummary(const Message& note);
