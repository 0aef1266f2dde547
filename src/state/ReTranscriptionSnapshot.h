#pragma once

#include "library/receipts/DiarizationRunReceipt.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "text/TranscriptReplacementReceipt.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class Message;

// A note as it was just before a re-transcription of it started, so that a
// failed, cancelled or abandoned run can give the note back exactly as it
// was. The captured fields never change; only the three run fields do while
// the run goes on. GUI thread.
struct ReTranscriptionSnapshot {
    QString text;
    std::optional<QString> timestampedText;
    QString rawText;
    std::optional<QString> rawTimestampedText;
    std::optional<QString> editedText;
    std::optional<QString> translatedText;
    std::optional<TranscriptReplacementReceipt> transcriptReplacementReceipt;
    bool hasSubtitleEditorEdits = false;
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QMap<QString, QString>> speakerNames;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
    std::optional<DiarizationRunReceipt> diarizationRunReceipt;
    // The resolved status and detail: the stored ones, or what the text says
    // when the stored status is not authoritative.
    MessageTranscriptionStatus transcriptionStatus = MessageTranscriptionStatus::normal;
    std::optional<QString> transcriptionFailureDetail;
    bool wasPlaceholder = false;
    quint64 commitGeneration = 0;

    bool runFailed = false;
    std::optional<QString> runFailureDetail = std::nullopt;
    bool wasAbandoned = false;

    bool operator==(const ReTranscriptionSnapshot&) const = default;

    static ReTranscriptionSnapshot capture(const Message& note);
    // A normal transcript rather than a placeholder: a failed run must not
    // replace such a text by a failure text.
    bool holdsRealTranscript() const;
    // The run was marked failed; the detail line is kept when one was given.
    void recordRunFailure(const std::optional<QString>& detail);
    // The run was cancelled. It abandoned the note only when nothing newer
    // was committed to the note meanwhile.
    void recordRunCancelled(const Message& note);
    // Writes the first fifteen fields back through the note's setters, the
    // status last (which also makes it authoritative). Clears what the failed
    // run wrote where the snapshot holds nothing.
    void restore(Message& note) const;
};
