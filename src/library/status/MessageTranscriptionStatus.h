#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// How a note's transcription ended.
enum class MessageTranscriptionStatus { normal, failed, noSpeech };

QString messageTranscriptionStatusRawText(MessageTranscriptionStatus value);
std::optional<MessageTranscriptionStatus> messageTranscriptionStatusFromRaw(QStringView raw);
// In declaration order.
const std::vector<MessageTranscriptionStatus>& allMessageTranscriptionStatuses();

// What views show in place of the transcript of a failed or empty note;
// none for `normal`.
std::optional<QString> messageTranscriptionStatusLocalizedHeadline(MessageTranscriptionStatus status);

inline size_t qHash(MessageTranscriptionStatus value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(value), seed);
}
