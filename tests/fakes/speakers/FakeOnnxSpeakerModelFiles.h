/*
 * Keeps a pretended install in memory and touches no disk: one flag and one identity string decide
 * what the install queries answer. The script setters queue failures, issues and refusals, and the
 * overridden calls use them up from the front, falling back to success once none are left. A
 * download takes its outcome at the start, reports progress, waits one turn of the event loop,
 * then throws or installs; a granted invalidation clears the flag again. Everything that changes
 * sits behind one mutex, while the folder path is const and read without it.
 */
#pragma once

#include "core/OneShotResult.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/SpeakerModelLastCheck.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// The ONNX speaker model files as the readiness tests script them: whether
// they are installed, the quick checks' issues in order, the invalidations'
// answers, and what a download does (its progress reports, then an error or
// an install with a given identity). Records what was asked. Thread-safe.
class FakeOnnxSpeakerModelFiles final : public OnnxSpeakerModelFiles {
public:
    explicit FakeOnnxSpeakerModelFiles(QString folder) : m_folder(std::move(folder)) {}

    // The first size answers approximateDownloadBytes(), the second is the total in the progress
    // reports; they differ, so a test can tell which one a caller used.
    static constexpr qint64 kApproximateBytes = 45'300'000;
    static constexpr qint64 kPublishedBytes = 45'296'128;

    // Script.
    void setHasSource(bool has) { locked([&] { m_hasSource = has; }); }
    // Installed as verified, with this identity.
    void install(QString identity) {
        locked([&] {
            m_installed = true;
            m_identity = std::move(identity);
        });
    }
    // The identity a download installs.
    void setDownloadIdentity(QString identity) { locked([&] { m_downloadIdentity = std::move(identity); }); }
    // Each call spends itself on one download, so two calls fail the next two. A null pointer
    // takes its turn in the queue but lets that download succeed.
    void failNextDownload(std::exception_ptr error) { locked([&] { m_downloadFailures.push_back(error); }); }
    void failNextQuickChecks(std::vector<ParakeetIntegrityIssue> issues) {
        locked([&] { m_issues.insert(m_issues.end(), issues.begin(), issues.end()); });
    }
    // The next invalidations answer false: another process replaced the folder.
    void refuseNextInvalidations(int count) { locked([&] { m_refusedInvalidations += count; }); }

    // Records.
    int downloads() const { return lockedValue([&] { return m_downloads; }); }
    int cleanUps() const { return lockedValue([&] { return m_cleanUps; }); }
    int invalidations() const { return lockedValue([&] { return m_invalidations; }); }
    int cancelledDownloads() const { return lockedValue([&] { return m_cancels; }); }

    QString modelFolder() const override { return m_folder; }
    bool hasSource() const override { return lockedValue([&] { return m_hasSource; }); }
    QString segmentationModelPath() const override { return m_folder + QStringLiteral("/segmentation/model.onnx"); }
    QString embeddingModelPath() const override {
        return m_folder + QStringLiteral("/embedding/") + fileNames().at(1);
    }
    QStringList fileNames() const override {
        // The order matters: embeddingModelPath() takes the entry at index 1.
        return {QStringLiteral("model.onnx"),
                QStringLiteral("3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx")};
    }
    qint64 approximateDownloadBytes() const override { return kApproximateBytes; }

    void cleanUpStaleStaging() override { locked([&] { ++m_cleanUps; }); }
    bool isInstalledAndVerified() const override { return lockedValue([&] { return m_installed; }); }
    std::optional<QString> installedFilesIdentity() const override {
        // An invalidation leaves m_identity as it was, so the flag has to be checked here to hide
        // the old value.
        return lockedValue([&] { return m_installed ? std::optional<QString>(m_identity) : std::nullopt; });
    }
    std::optional<ParakeetIntegrityIssue> quickCheck() const override {
        // The return type is spelled out because the two returns, nullopt and an issue, would
        // otherwise deduce different types.
        return lockedValue([&]() -> std::optional<ParakeetIntegrityIssue> {
            if (m_issues.empty())
                return std::nullopt;
            ParakeetIntegrityIssue issue = m_issues.front();
            m_issues.pop_front();
            return issue;
        });
    }
    std::optional<Nemotron3FolderIdentity> folderIdentity() const override {
        return lockedValue([&] {
            // The same pair answers for every install, so it cannot tell a reinstall from the one
            // before.
            return m_installed ? std::optional<Nemotron3FolderIdentity>(Nemotron3FolderIdentity{1, 7})
                               : std::nullopt;
        });
    }
    // The identity passed in is ignored; only the refusal count decides. After
    // refuseNextInvalidations(2) the first two calls answer false and keep the install, and the
    // third clears it and answers true.
    bool invalidateInstallIfUnchanged(const std::optional<Nemotron3FolderIdentity>&) override {
        return lockedValue([&] {
            ++m_invalidations;
            if (m_refusedInvalidations > 0) {
                --m_refusedInvalidations;
                return false;
            }
            m_installed = false;
            return true;
        });
    }

    QCoro::Task<> downloadAndInstall(std::function<void(qint64, qint64)> progress,
                                     std::function<void()> verifying) override {
        // The mutex is released before the callbacks run, so they may call back into this object.
        // A failure queued from here on belongs to the next download.
        const std::exception_ptr failure = lockedValue([&] {
            ++m_downloads;
            std::exception_ptr next;
            if (!m_downloadFailures.empty()) {
                next = m_downloadFailures.front();
                m_downloadFailures.pop_front();
            }
            return next;
        });
        progress(0, kPublishedBytes);
        progress(kPublishedBytes / 2, kPublishedBytes);
        progress(kPublishedBytes, kPublishedBytes);
        if (!failure)
            verifying();
        // The reports post to the GUI thread; this turn of its event loop
        // comes after them, so they are delivered before the download ends,
        // as a real transfer's are.
        auto turn = std::make_shared<OneShotResult<void>>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [turn] { turn->resolve(); }, Qt::QueuedConnection);
        QObject anchor;
        co_await turn->wait(anchor);
        if (failure)
            std::rethrow_exception(failure);
        // The identity is read after the wait, so one set during the download still counts. The
        // read lets go of the mutex before install() takes it again.
        install(lockedValue([&] { return m_downloadIdentity; }));
    }
    // Only counted: a download under way still runs to its scripted end.
    void cancelDownloads() override { locked([&] { ++m_cancels; }); }

    QString statusLine(const SpeakerModelLastCheck& lastCheck) const override {
        return lockedValue([&] {
            return (m_installed ? QStringLiteral("installed identity=") + m_identity.left(12)
                                : QStringLiteral("not_installed identity=none"))
                   + QStringLiteral(" last_check=") + lastCheck.value();
        });
    }

private:
    // The mutex is not recursive, so `f` must not call another method that locks.
    template <typename F>
    void locked(F f) {
        std::lock_guard lock(m_mutex);
        f();
    }
    template <typename F>
    std::invoke_result_t<F> lockedValue(F f) const {
        std::lock_guard lock(m_mutex);
        return f();
    }

    const QString m_folder;
    mutable std::mutex m_mutex;
    bool m_hasSource = true;
    bool m_installed = false;
    QString m_identity;
    QString m_downloadIdentity = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    std::deque<std::exception_ptr> m_downloadFailures;
    mutable std::deque<ParakeetIntegrityIssue> m_issues;
    int m_refusedInvalidations = 0;
    int m_downloads = 0;
    int m_cleanUps = 0;
    int m_invalidations = 0;
    int m_cancels = 0;
};
