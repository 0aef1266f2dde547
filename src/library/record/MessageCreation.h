#pragma once

#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/AIMessage.h"
#include "library/record/MessageSourceType.h"
#include "library/record/VideoImportRecoveryState.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class Clock;
class Message;
class SecurityScopedBookmarks;

// Everything a new note starts from. Translations, speaker data, receipts and
// the meeting link are set by their owners afterwards.
struct MessageCreationParameters {
    QUuid id;
    QString text;
    // "yyyy-MM-dd HH:mm" in local time, formatted by the creator.
    QString timestamp;
    bool isCopied = false;
    std::optional<QUrl> audioFileURL;
    std::optional<QString> timestampedText;
    MessageSourceType sourceType = MessageSourceType::recorded;
    std::optional<QString> originalFilename;
    // Seconds since 1970; the current time when absent.
    std::optional<double> createdAt;
    std::optional<QUrl> originalVideoURL;
    std::optional<OriginalVideoSourceIdentity> originalVideoSourceIdentity;
    std::optional<QString> videoThumbnailFilename;
    std::optional<VideoImportRecoveryState> videoImportRecoveryState;
    std::optional<QString> videoImportErrorMessage;
    // A copy of `text` when absent.
    std::optional<QString> rawText;
    // A copy of `timestampedText` when absent.
    std::optional<QString> rawTimestampedText;
    std::optional<QString> editedText;
    // An imported note without one is titled after its file.
    std::optional<QString> title;
    std::optional<QList<AIMessage>> aiChatHistory;
    bool isDeleted = false;
    // Seconds since 1970.
    std::optional<double> deletedAt;
};

// A new note for the recording, dictation, import, recovery and meeting paths.
// Never fails: a video bookmark that cannot be made is left out and logged.
// GUI thread.
std::unique_ptr<Message> initFromAudioFile(const MessageCreationParameters& parameters, const Clock& clock,
                                           const SecurityScopedBookmarks& bookmarks);

// A note's shown creation time, "yyyy-MM-dd HH:mm" in local time with ASCII
// digits in every locale, as stored rows are read back. `createdAt` in
// seconds since 1970.
QString noteTimestampText(double createdAt);
