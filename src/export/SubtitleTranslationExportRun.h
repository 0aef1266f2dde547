#pragma once

#include "export/SubtitleCueTranslator.h"
#include "export/SubtitleExportDocument.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class FileOps;
class TranslationFramework;
class TranslationSession;

// One translated subtitle export: checks the language pair, waits for the
// session its progress window hands over, readies the pair's translator
// when it must, translates the cues in batches of twenty and writes the
// file only when all of that succeeded. It ends once (saved, failed or
// cancelled); whatever arrives later changes nothing. GUI thread; the
// waits hold the run weakly.
class SubtitleTranslationExportRun final : public SubtitleCueTranslationRun {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { preparing, translating };
        Kind kind = Kind::preparing;
        int done = 0;
        int total = 0;
        bool operator==(const Phase&) const = default;
    };

    struct Outcome {
        enum class Kind { failed, saved, cancelled };
        Kind kind = Kind::cancelled;
        // The user text of a failure; empty otherwise.
        QString message;
        bool operator==(const Outcome&) const = default;
        static Outcome failed(QString message) { return {Kind::failed, std::move(message)}; }
        static Outcome saved() { return {Kind::saved, {}}; }
        static Outcome cancelled() { return {Kind::cancelled, {}}; }
    };

    // The pair a session is wanted for; no source means the service detects it.
    struct Configuration {
        std::optional<QString> sourceCode;
        QString targetCode;
        bool operator==(const Configuration&) const = default;
    };

    // The user text for a translation service's error, for the kinds a user
    // can act on (source language not detected, pair not installed, pair
    // unsupported); none for the rest, which get the generic text.
    // `installing`: the error came while the pair's translator was readied.
    using FailureDescriber = std::function<std::optional<QString>(const std::exception& error, bool installing)>;

    SubtitleTranslationExportRun(SubtitleExportDocument document, QString targetCode, QString path,
                                 TranslationFramework& framework, FileOps& files, FailureDescriber describeFailure,
                                 QObject* parent = nullptr);
    ~SubtitleTranslationExportRun() override;

    const Phase& phase() const { return m_phase; }
    const std::optional<Configuration>& configuration() const { return m_configuration; }
    const SubtitleExportDocument& document() const { return m_document; }
    const QString& targetCode() const { return m_targetCode; }
    const QString& path() const { return m_path; }
    bool isFinished() const { return m_isFinished; }
    bool needsAsset() const { return m_needsAsset; }
    bool hasSession() const { return m_session != nullptr; }

    bool isCancelled() const override { return m_isCancelled; }
    void setTranslatingPhase(int done, int total) override;

    // Called at most once, by finish; may destroy the run only later (the
    // run is in the middle of finish when it is called).
    std::function<void(const Outcome&)> onFinish;

    // The availability check; once, right after the progress window shows.
    void begin();
    // The progress window's translation task hands over its session.
    void handleSession(std::shared_ptr<TranslationSession> session);
    // The Cancel button.
    void cancel();
    // Ends the run; later calls do nothing. Prints the run's one log line.
    void finish(const Outcome& outcome);

    QString failureMessage(const std::exception& error, bool installing) const;
    // A blank while preparing (the line keeps its height), else "40 / 412".
    QString progressText() const;

    // The outcome as the log line writes it: saved, cancelled, failed("...").
    static QString outcomeLogText(const Outcome& outcome);

Q_SIGNALS:
    void phaseChanged();
    void configurationChanged();
    void finished();

private:
    static QCoro::Task<> checkAvailability(QPointer<SubtitleTranslationExportRun> self, QString sample,
                                           std::optional<QString> sourceCode, QString targetCode);
    static QCoro::Task<> translateAndWrite(QPointer<SubtitleTranslationExportRun> self,
                                           std::shared_ptr<TranslationSession> session, std::stop_token stop);
    void finishWithError(const std::exception& error, bool installing);
    // Ends the run with what a step threw: cancelled for a cancellation, else
    // failed with the error's text.
    void finishWithFailure(const std::exception_ptr& failure, bool installing, QStringView step);

    SubtitleExportDocument m_document;
    QString m_targetCode;
    QString m_path;
    TranslationFramework& m_framework;
    FileOps& m_files;
    FailureDescriber m_describeFailure;
    Phase m_phase;
    std::optional<Configuration> m_configuration;
    bool m_isCancelled = false;
    bool m_isFinished = false;
    bool m_needsAsset = false;
    bool m_begun = false;
    std::shared_ptr<TranslationSession> m_session;
    // Stops the translator's batches when the run ends.
    std::stop_source m_stop;
};
