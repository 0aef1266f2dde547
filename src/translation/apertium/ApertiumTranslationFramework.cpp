/*
 * Answers availability questions and makes translation sessions on top of one shared installation,
 * which holds the program, the recogniser and the cached mode list. The questions that return a
 * task may wait for a listing when none is cached, and report failures by throwing through the
 * task. The question about many targets never waits: it answers from the last listing and starts a
 * new one for the next call.
 */
#include "translation/apertium/ApertiumTranslationFramework.h"

#include "core/Log.h"
#include "platform/translation/ApertiumProgram.h"
#include "translation/apertium/ApertiumInstallation.h"
#include "translation/apertium/ApertiumPairs.h"
#include "translation/apertium/ApertiumTranslationSession.h"

#include <QThread>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pair's status; the installed modes are listed only for a pair of the
// table, so an unsupported pair runs no child.
QCoro::Task<LanguageAvailabilityStatus> statusOfPair(std::shared_ptr<ApertiumInstallation> installation,
                                                     QString source, QString target) {
    if (!apertiumPair(source, target))
        co_return LanguageAvailabilityStatus::unsupported;
    // Bound to a local: GCC 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<QSet<QString>> listing = ApertiumInstallation::installedModes(std::move(installation), false, {});
    // A failed or killed listing throws here and passes on to whoever awaits the status; it is not
    // turned into unsupported.
    const QSet<QString> modes = co_await std::move(listing);
    co_return apertiumPairStatus(source, target, modes);
}

// A coroutine, so that its refusals reach the caller through the task as
// every other failure does.
QCoro::Task<LanguageAvailabilityStatus> statusOfText(std::shared_ptr<ApertiumInstallation> installation,
                                                     QString text, QString target) {
    // Refused before the recogniser sees it, so blank text gets an error of its own rather than
    // unableToIdentifyLanguage.
    if (text.trimmed().isEmpty())
        throw TranslationError(TranslationErrorCode::nothingToTranslate, u"blank text"_s);
    const std::optional<QString> language = installation->recognizer().dominantLanguage(text);
    if (!language) {
        // Only the length goes into the log and the error, never the text itself.
        const QString detail = u"source not identified characters=%1"_s.arg(text.size());
        logLine(u"Apertium", detail);
        throw TranslationError(TranslationErrorCode::unableToIdentifyLanguage, detail);
    }
    // The recogniser's answer needs no trimming here: the table lookup reduces it to a source key.
    QCoro::Task<LanguageAvailabilityStatus> pairStatus = statusOfPair(std::move(installation), *language, target);
    co_return co_await std::move(pairStatus);
}

} // namespace

// Without a given count, the number of concurrent batches is derived from the machine's thread
// count.
ApertiumTranslationFramework::ApertiumTranslationFramework(QString program,
                                                           std::optional<qsizetype> concurrentBatches)
    : m_installation(std::make_shared<ApertiumInstallation>(std::move(program))),
      m_concurrentBatches(concurrentBatches.value_or(apertiumConcurrentBatches(QThread::idealThreadCount()))) {}

ApertiumTranslationFramework::~ApertiumTranslationFramework() = default;

// Gives null when no program is found on the path, so the caller must check before use.
std::unique_ptr<ApertiumTranslationFramework> ApertiumTranslationFramework::createIfAvailable() {
    const QString program = apertiumProgramOnPath();
    if (program.isEmpty())
        return nullptr;
    return std::make_unique<ApertiumTranslationFramework>(program);
}

// Fills the mode cache early, so that targetAvailability() can give an answer at its first call
// once the listing is done.
void ApertiumTranslationFramework::prepareInBackground() {
    ApertiumInstallation::relistInBackground(m_installation);
}

QCoro::Task<LanguageAvailabilityStatus> ApertiumTranslationFramework::status(QString text, QString targetCode) {
    return statusOfText(m_installation, std::move(text), std::move(targetCode));
}

QCoro::Task<LanguageAvailabilityStatus> ApertiumTranslationFramework::pairStatus(QString sourceCode,
                                                                                 QString targetCode) {
    return statusOfPair(m_installation, std::move(sourceCode), std::move(targetCode));
}

// Gives nothing, rather than a map of unsupported targets, when no listing has succeeded yet, the
// text is blank or its language is not recognised.
std::optional<QHash<QString, TranslationTargetAvailability>>
ApertiumTranslationFramework::targetAvailability(const QString& text, const QStringList& targetCodes) {
    // A copy taken before the relisting starts, so that one call judges all its targets by the
    // same modes. A package installed since the last listing therefore shows up in a later call,
    // not in this one.
    const std::optional<QSet<QString>> modes = m_installation->lastListedModes();
    ApertiumInstallation::relistInBackground(m_installation);
    if (!modes || text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QString> language = m_installation->recognizer().dominantLanguage(text);
    if (!language)
        return std::nullopt;
    QHash<QString, TranslationTargetAvailability> availability;
    for (const QString& target : targetCodes) {
        TranslationTargetAvailability entry;
        entry.status = apertiumPairStatus(*language, target, *modes);
        // A package is named only where installing it would help. For Spanish text and the target
        // "fr" without the mode es-fr, the entry is supported with "apertium-fr-es"; installed and
        // unsupported entries leave the package as it was constructed.
        if (entry.status == LanguageAvailabilityStatus::supported) {
            if (const std::optional<ApertiumPair> pair = apertiumPair(*language, target))
                entry.package = pair->package;
        }
        availability.insert(target, entry);
    }
    return availability;
}

// The pair is not looked up here, and a missing source code is handed on as it is. The session
// gets the same installation, so a listing made by either side serves both.
std::unique_ptr<TranslationSession> ApertiumTranslationFramework::makeSession(std::optional<QString> sourceCode,
                                                                              QString targetCode) {
    return std::make_unique<ApertiumTranslationSession>(m_installation, std::move(sourceCode),
                                                        std::move(targetCode), m_concurrentBatches);
}
