#pragma once

#include "core/Error.h"

#include <QString>

#include <exception>

// Why the transcription of one meeting window failed. The first two name the
// engine ("Parakeet", "Apple Speech", "Virevid"); a refused language carries
// the backend's raw identifier (or "Apple Speech") and the language code.
// Known as MeetingState::MeetingASRFailure.
class MeetingASRFailure final : public Error {
public:
    enum class Kind { contextUnavailable, backendReportedFailure, unsupportedLanguage };

    // "<engine> inference context is unavailable", not localised.
    static MeetingASRFailure contextUnavailable(const QString& engine);
    // "<engine> inference backend reported a failure", not localised.
    static MeetingASRFailure backendReportedFailure(const QString& engine);
    // "<language>: <localised refusal> (<backend>)".
    static MeetingASRFailure unsupportedLanguage(const QString& backend, const QString& language);

    Kind kind() const noexcept { return m_kind; }
    // The engine name of the first two kinds, the backend of the third.
    const QString& engine() const noexcept { return m_engine; }
    // Empty unless the kind is unsupportedLanguage.
    const QString& language() const noexcept { return m_language; }
    const QString& errorDescription() const noexcept { return userText(); }

private:
    MeetingASRFailure(Kind kind, QString code, QString description, QString engine, QString language);

    Kind m_kind;
    QString m_engine;
    QString m_language;
};

// Whether a failed attempt at a meeting window may be tried again (and, when
// the retry fails too, answered with a context rebuild). The watchdog's
// no-progress error, a refused language and a Qwen3-ASR window that ran out
// of tokens fail the same way every time; everything else may be passing,
// cancellations included.
bool isRetryableMeetingChunkError(const std::exception_ptr& error);
