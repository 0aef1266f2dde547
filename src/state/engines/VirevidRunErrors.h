#pragma once

#include "core/Error.h"

// A Virevid run of a note that cannot prove it covered the audio: the note
// fails with its audio kept instead of receiving a partial transcript.
// Domain "VirevidExecutionCompleteness"; the user text is the localised
// description.
class VirevidExecutionCompletenessError final : public Error {
public:
    enum class Kind {
        // The engine flagged the run, or its receipt needs attention.
        windowFailed = 1,
        // The detector found speech, yet no reliable text came out.
        speechWithoutTranscript = 2,
        // Longer than 30 s and the speech detector's model is missing.
        voiceActivityModelMissing = 3,
    };

    explicit VirevidExecutionCompletenessError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    QString errorDomain() const override { return QStringLiteral("VirevidExecutionCompleteness"); }
    qint64 domainCode() const override { return static_cast<qint64>(m_kind); }

private:
    Kind m_kind;
};

// The decode receipt of an import could not be saved with the library.
// Domain "Murmurscribe.AudioImport", code 5.
class AudioImportPersistError final : public Error {
public:
    AudioImportPersistError();

    QString errorDomain() const override { return QStringLiteral("Murmurscribe.AudioImport"); }
    qint64 domainCode() const override { return 5; }
};
