#pragma once

#include "translation/TranslationFramework.h"

#include <memory>
#include <optional>

class ApertiumInstallation;

// The translation service over the Apertium pairs Debian installs. A text's
// language is CLD2's judgement; a pair is installed when `apertium -l` lists
// its mode (asked once, again at each session's preparation), supported
// when a Debian package has it, else unsupported. There is no download in
// the application: a supported pair's session fails with notInstalled until
// the user installs the package. GUI thread. Design notes: docs/design/translation.md.
class ApertiumTranslationFramework final : public TranslationFramework {
public:
    // `program` is the apertium program to run: the one on PATH in the
    // application, a stand-in in tests. Its sessions run up to
    // `concurrentBatches` batches side by side (at least 1); by default as
    // many as apertiumConcurrentBatches gives for this machine's cores.
    explicit ApertiumTranslationFramework(QString program, std::optional<qsizetype> concurrentBatches = std::nullopt);
    ~ApertiumTranslationFramework() override;

    // The framework over the apertium on PATH, or null when there is none
    // (the application then offers no translation). It runs nothing until
    // asked: the program lists the installed modes once its first frame is
    // drawn, since `apertium -l` is a shell script of nine processes.
    static std::unique_ptr<ApertiumTranslationFramework> createIfAvailable();

    // Throws nothingToTranslate for a blank text and unableToIdentifyLanguage
    // when CLD2 cannot judge it.
    QCoro::Task<LanguageAvailabilityStatus> status(QString text, QString targetCode) override;
    QCoro::Task<LanguageAvailabilityStatus> pairStatus(QString sourceCode, QString targetCode) override;
    // From the last listing of the modes (a session's preparation lists them
    // too); every call also lists them again in the background for the
    // next one. CLD2 judges the text's language, as status() does.
    std::optional<QHash<QString, TranslationTargetAvailability>>
    targetAvailability(const QString& text, const QStringList& targetCodes) override;
    std::unique_ptr<TranslationSession> makeSession(std::optional<QString> sourceCode, QString targetCode) override;
    // Lists the installed modes in the background.
    void prepareInBackground() override;

private:
    std::shared_ptr<ApertiumInstallation> m_installation;
    qsizetype m_concurrentBatches;
};
