#pragma once

#include "state/VirevidStateRecords.h"

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The facts of the app-wide state about one note that its card in the home
// list depends on. The list recomputes it for every row whenever the state
// changes and repaints a card only when its snapshot differs; the card then
// reads the live state. Most fields exist only so that a change of what they
// mirror makes two snapshots unequal.
struct MessageBubbleObservedState {
    bool isTranscriptionOwner = false;
    bool isFinalTextReady = false;
    bool ownerCanCancelTranscription = false;
    bool isActiveVideoImportTask = false;
    bool isTranscribing = false;
    bool isRecording = false;
    bool isStreamingTranscription = false;
    bool isStreamingTarget = false;
    std::optional<QString> streamingText;
    bool isCompletedStreamingPreview = false;
    std::optional<QUuid> currentlyPlayingMessageID;
    bool isLastCopied = false;
    bool isTranslating = false;
    bool isTranslationTarget = false;
    bool translationEnabled = false;
    std::optional<TranslationFailureKind> translationFailure;
    std::optional<qint64> translationFailureSourceHash;
    std::optional<QString> translationFailureTargetCode;
    QString translationTargetLanguage;
    bool offersAppleSpeechRestart = false;
    bool meetingBlocksModelSwitching = false;
    bool isMeetingReTranscribing = false;
    bool hasSelectedLLMModel = false;

    bool operator==(const MessageBubbleObservedState&) const = default;
};

// The facts of a snapshot that are the same for every note, taken once for a
// pass over many notes: the shared fields, and what the per-note fields are
// read from where that is not the state's own (the meetings).
struct BubbleSharedFacts {
    MessageBubbleObservedState common;
    bool appIsBusy = false;
    bool meetingsAvailable = false;
    QSet<QUuid> meetingReTranscribingIDs;
};

Q_DECLARE_METATYPE(MessageBubbleObservedState)
