#pragma once

#include "core/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The machine's translation service: whether a text or a language pair can be
// translated towards a target, and sessions that translate batches of texts
// matched by client identifiers. Here it is Apertium; tests use a fake.
// GUI thread: every operation is called there and resumes there.

// Why the service refused or failed. The codes are the ones the failure
// classification of the translation features tells apart.
enum class TranslationErrorCode {
    unableToIdentifyLanguage,
    nothingToTranslate,
    unsupportedSourceLanguage,
    unsupportedTargetLanguage,
    unsupportedLanguagePairing,
    // The pair exists as a package that is not installed.
    notInstalled,
    // Anything else: a translator that failed, died or answered garbage.
    internalError,
};

class TranslationError final : public Error {
public:
    TranslationError(TranslationErrorCode code, QString logDetail);
    TranslationErrorCode errorCode() const noexcept { return m_errorCode; }
    QString errorDomain() const override;

private:
    TranslationErrorCode m_errorCode;
};

// How far a language pair is from being usable on this machine.
enum class LanguageAvailabilityStatus { installed, supported, unsupported };

// How far one target is from use for a text, as a menu of targets shows it.
struct TranslationTargetAvailability {
    LanguageAvailabilityStatus status = LanguageAvailabilityStatus::unsupported;
    // For a supported pair: the system package that installs it
    // ("apertium-eng-spa"); empty otherwise.
    QString package;
    bool operator==(const TranslationTargetAvailability&) const = default;
};

// One text to translate; the identifier comes back with its translation.
struct TranslationRequest {
    QString sourceText;
    std::optional<QString> clientIdentifier;
    bool operator==(const TranslationRequest&) const = default;
};

struct TranslationResponse {
    std::optional<QString> clientIdentifier;
    QString sourceText;
    QString targetText;
    bool operator==(const TranslationResponse&) const = default;
};

// One session towards a target, from a source language that is given or
// detected from the texts of the first batch and kept for the session.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    // Readies the pair's translator; throws TranslationError (notInstalled
    // when the pair's package is missing, unsupported... when there is none).
    virtual QCoro::Task<> prepareTranslation() = 0;
    // The translations of one batch; throws TranslationError, or
    // CancelledError when cancel() ended it. A response may lack an
    // identifier or repeat one; callers match by identifier.
    virtual QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) = 0;
    // How many translations() calls a caller may keep under way at once,
    // each answering its own batch; at least 1. A service that translates
    // one batch at a time keeps the default.
    virtual qsizetype concurrentBatches() const { return 1; }
    // Ends every batch under way and every later one; idempotent.
    virtual void cancel() = 0;
};

class TranslationFramework {
public:
    virtual ~TranslationFramework() = default;
    // The status of the text's language towards the target code (a code of
    // the translation target list, such as "es" or "pt-BR"); throws
    // TranslationError when the text's language cannot be judged.
    virtual QCoro::Task<LanguageAvailabilityStatus> status(QString text, QString targetCode) = 0;
    // The status of a pair of language codes.
    virtual QCoro::Task<LanguageAvailabilityStatus> pairStatus(QString sourceCode, QString targetCode) = 0;
    // Each target code's availability for the text's language, answered at
    // once from what is known of the installed pairs, so that a menu opens
    // without waiting (what is known may be refreshed meanwhile for the next
    // answer). None when the text's language cannot be judged or nothing is
    // known yet.
    virtual std::optional<QHash<QString, TranslationTargetAvailability>>
    targetAvailability(const QString& text, const QStringList& targetCodes) = 0;
    // A new session; no source means it is detected.
    virtual std::unique_ptr<TranslationSession> makeSession(std::optional<QString> sourceCode, QString targetCode) = 0;
    // Learns what is installed without waiting for it, so that the first
    // menu of targets knows it. The program asks once its window is drawn.
    virtual void prepareInBackground() {}
};
