#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class DialogService;

// What the user learns when an imported file became a note that the library
// could not save, and that the disk is full when that was why. A single import says so at once, in the status line and
// in an alert; a file of a batch sets the status line and leaves the text to
// its batch, which stops before its next file and shows one alert for all.
//
// The batch is named by the caller, not found from the running task: the
// import of one file passes the identifier of the batch it belongs to, or
// none. An identifier whose batch has ended counts as none. GUI thread only.
class ImportSaveFailureNotices final {
public:
    struct Hooks {
        // Whether the library folder must be reconnected before it can save.
        std::function<bool()> folderNeedsReconnect;
        // The status item's line.
        std::function<void(const QString&)> setStatusText;
        // Whether the save that failed did so because the disk is full.
        std::function<bool()> saveFailedForLackOfSpace = {};
    };

    // The registry lives in the media import slice, which shows it to the
    // rest of the state; both outlive the notices.
    ImportSaveFailureNotices(QSet<QUuid>& activeBatches, QHash<QUuid, QString>& deferredFailures, Hooks hooks,
                             DialogService& dialogs);

    void notifyAudioImportPersistFailure(const std::optional<QUuid>& batchID);
    void notifyVideoImportPersistFailure(const std::optional<QUuid>& batchID);

    // The batch registry of the batch import: a batch begins, takes its
    // deferred failure before each file and after the last, and ends on
    // every way out (which drops a text it did not take).
    void beginBatch(const QUuid& batchID);
    std::optional<QString> takeDeferredFailure(const QUuid& batchID);
    void endBatch(const QUuid& batchID);

    // "Recording could not be saved", with the reconnect text when the
    // library folder needs reconnecting; the disk-full text when the save
    // failed for lack of space.
    QString failureText() const;
    // Where the notices show their alerts; a stopped batch shows its own there.
    DialogService& dialogs() const { return m_dialogs; }

private:
    enum class Kind { audio, video };
    void notify(Kind kind, const std::optional<QUuid>& batchID);

    QSet<QUuid>& m_activeBatches;
    QHash<QUuid, QString>& m_deferredFailures;
    Hooks m_hooks;
    DialogService& m_dialogs;
};
