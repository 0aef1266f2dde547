#pragma once

#include "core/Clock.h"
#include "ui/settings/StorageSectionTexts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroFwd>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

class SettingsStore;
class StorageSettingsActions;
class VirevidState;
class Workspace;
struct SettingsPageServices;

// The storage section: where the library lives and its notices, the folder
// change, the clean-up of temporary files, the automatic deletion and the
// size limit of audio files. Made each time the page builds the section, so
// its drafts and results start afresh. GUI thread.
class StorageSectionViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")

    Q_PROPERTY(QString pathText READ pathText NOTIFY locationChanged)
    Q_PROPERTY(bool showsLocationNotice READ showsLocationNotice NOTIFY locationChanged)
    Q_PROPERTY(bool isAccessDenied READ isAccessDenied NOTIFY locationChanged)
    Q_PROPERTY(bool showsLegacyNotesNotice READ showsLegacyNotesNotice NOTIFY locationChanged)
    Q_PROPERTY(bool showsContainerWarning READ showsContainerWarning NOTIFY locationChanged)
    Q_PROPERTY(bool canChangeFolder READ canChangeFolder NOTIFY canChangeFolderChanged)
    Q_PROPERTY(QString changeFolderTooltip READ changeFolderTooltip NOTIFY canChangeFolderChanged)

    Q_PROPERTY(bool isCleaningTemporaryFiles READ isCleaningTemporaryFiles NOTIFY isCleaningTemporaryFilesChanged)
    Q_PROPERTY(QString temporaryCleanupStatus READ temporaryCleanupStatus NOTIFY temporaryCleanupStatusChanged)

    Q_PROPERTY(bool autoDeleteEnabled READ autoDeleteEnabled NOTIFY autoDeleteEnabledChanged)
    Q_PROPERTY(QVariantList periodOptions READ periodOptions CONSTANT)
    Q_PROPERTY(QString autoDeletePeriod READ autoDeletePeriod NOTIFY autoDeletePeriodChanged)
    Q_PROPERTY(bool deleteOversizedFilesEnabled READ deleteOversizedFilesEnabled NOTIFY
                   deleteOversizedFilesEnabledChanged)
    Q_PROPERTY(QVariantList sizeLimitOptions READ sizeLimitOptions CONSTANT)
    Q_PROPERTY(QString maximumFileSizeDraft READ maximumFileSizeDraft NOTIFY maximumFileSizeDraftChanged)
    Q_PROPERTY(bool applySuccess READ applySuccess NOTIFY applySuccessChanged)
    Q_PROPERTY(QString freedStorageText READ freedStorageText NOTIFY freedStorageTextChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString locationTitle READ locationTitle CONSTANT)
    Q_PROPERTY(QString openFolderTitle READ openFolderTitle CONSTANT)
    Q_PROPERTY(QString changeTitle READ changeTitle CONSTANT)
    Q_PROPERTY(QString accessDeniedTitle READ accessDeniedTitle CONSTANT)
    Q_PROPERTY(QString accessDeniedInstruction READ accessDeniedInstruction CONSTANT)
    Q_PROPERTY(QString reconnectTitle READ reconnectTitle CONSTANT)
    Q_PROPERTY(QString reconnectDescription READ reconnectDescription CONSTANT)
    Q_PROPERTY(QString legacyNotesText READ legacyNotesText CONSTANT)
    Q_PROPERTY(QString containerWarningTitle READ containerWarningTitle CONSTANT)
    Q_PROPERTY(QString containerWarningDescription READ containerWarningDescription CONSTANT)
    Q_PROPERTY(QString cleanTemporaryFilesTitle READ cleanTemporaryFilesTitle CONSTANT)
    Q_PROPERTY(QString autoDeleteTitle READ autoDeleteTitle CONSTANT)
    Q_PROPERTY(QString autoDeleteDescription READ autoDeleteDescription CONSTANT)
    Q_PROPERTY(QString periodTitle READ periodTitle CONSTANT)
    Q_PROPERTY(QString deleteOversizedTitle READ deleteOversizedTitle CONSTANT)
    Q_PROPERTY(QString deleteOversizedDescription READ deleteOversizedDescription CONSTANT)
    Q_PROPERTY(QString maximumFileSizeTitle READ maximumFileSizeTitle CONSTANT)
    Q_PROPERTY(QString applyTitle READ applyTitle CONSTANT)
    Q_PROPERTY(QString appliedTitle READ appliedTitle CONSTANT)

public:
    // How long the mark after an accepted Apply shows.
    static constexpr std::chrono::milliseconds kApplySuccessDuration{3000};

    explicit StorageSectionViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~StorageSectionViewModel() override;

    QString pathText() const { return m_location.pathText; }
    bool showsLocationNotice() const { return m_location.showsLocationNotice; }
    bool isAccessDenied() const { return m_location.isAccessDenied; }
    bool showsLegacyNotesNotice() const { return m_location.showsLegacyNotesNotice; }
    bool showsContainerWarning() const { return m_location.showsContainerWarning; }
    bool canChangeFolder() const { return m_canChangeFolder; }
    // Empty while the folder can be changed.
    QString changeFolderTooltip() const;

    bool isCleaningTemporaryFiles() const { return m_isCleaningTemporaryFiles; }
    // Empty before the first clean-up since the section was built.
    QString temporaryCleanupStatus() const { return m_temporaryCleanupStatus; }

    bool autoDeleteEnabled() const;
    // {text, value} per period offered, "never" left out; value is the raw text.
    QVariantList periodOptions() const;
    // The raw text of the chosen period; empty for "Never", which is not offered.
    QString autoDeletePeriod() const { return m_autoDeletePeriod; }
    bool deleteOversizedFilesEnabled() const;
    // {text, value} per size limit; value is the decimal text of the megabytes.
    QVariantList sizeLimitOptions() const;
    QString maximumFileSizeDraft() const { return m_maximumFileSizeDraft; }
    bool applySuccess() const { return m_applySuccess; }
    // "12.0 MB" freed by the last size limit applied; empty when nothing was freed.
    QString freedStorageText() const;

    QString title() const { return StorageSectionTexts::kTitle.text(); }
    QString locationTitle() const { return StorageSectionTexts::kLocation.text(); }
    QString openFolderTitle() const { return StorageSectionTexts::kOpenFolder.text(); }
    QString changeTitle() const { return StorageSectionTexts::kChange.text(); }
    QString accessDeniedTitle() const { return StorageSectionTexts::kAccessDeniedTitle.text(); }
    QString accessDeniedInstruction() const { return StorageSectionTexts::kAccessDeniedInstruction.text(); }
    QString reconnectTitle() const;
    QString reconnectDescription() const { return StorageSectionTexts::kReconnectDescription.text(); }
    QString legacyNotesText() const { return StorageSectionTexts::kLegacyNotesUnreadable.text(); }
    QString containerWarningTitle() const { return StorageSectionTexts::kContainerWarningTitle.text(); }
    QString containerWarningDescription() const { return StorageSectionTexts::kContainerWarningDescription.text(); }
    QString cleanTemporaryFilesTitle() const { return StorageSectionTexts::kCleanTemporaryFiles.text(); }
    QString autoDeleteTitle() const { return StorageSectionTexts::kAutoDelete.text(); }
    QString autoDeleteDescription() const { return StorageSectionTexts::kAutoDeleteDescription.text(); }
    QString periodTitle() const { return StorageSectionTexts::kDeleteOlderThan.text(); }
    QString deleteOversizedTitle() const { return StorageSectionTexts::kDeleteOversized.text(); }
    QString deleteOversizedDescription() const { return StorageSectionTexts::kDeleteOversizedDescription.text(); }
    QString maximumFileSizeTitle() const { return StorageSectionTexts::kMaximumFileSize.text(); }
    QString applyTitle() const { return StorageSectionTexts::kApply.text(); }
    QString appliedTitle() const { return StorageSectionTexts::kApplied.text(); }

    // The section came on screen: the draft takes the stored size limit.
    Q_INVOKABLE void appeared();
    // Shows the library folder in the file manager, created first when
    // missing; nothing without a library folder.
    Q_INVOKABLE void openLibraryInFinder();
    // The folder picker; a folder accepted is taken over and the notes are
    // loaded from it. Refused while notes are being written or a meeting runs.
    Q_INVOKABLE void changeLibraryFolder();
    Q_INVOKABLE void cleanTemporaryFiles();
    Q_INVOKABLE void setAutoDeleteEnabled(bool enabled);
    // `raw` is the raw text of an offered period; any other text is ignored.
    Q_INVOKABLE void chooseAutoDeletePeriod(const QString& raw);
    Q_INVOKABLE void setDeleteOversizedFilesEnabled(bool enabled);
    Q_INVOKABLE void chooseMaximumFileSize(const QString& megabytes);
    // Stores the draft as the size limit and, while the limit is on, detaches
    // the audio above it; a draft that is no number above 0 is reset to the
    // stored limit instead.
    Q_INVOKABLE void applyMaximumFileSize();

Q_SIGNALS:
    void locationChanged();
    void canChangeFolderChanged();
    void isCleaningTemporaryFilesChanged();
    void temporaryCleanupStatusChanged();
    void autoDeleteEnabledChanged();
    void autoDeletePeriodChanged();
    void deleteOversizedFilesEnabledChanged();
    void maximumFileSizeDraftChanged();
    void applySuccessChanged();
    void freedStorageTextChanged();

private:
    struct Location {
        QString pathText;
        bool showsLocationNotice = false;
        bool isAccessDenied = false;
        bool showsLegacyNotesNotice = false;
        bool showsContainerWarning = false;
        bool operator==(const Location&) const = default;
    };

    void refreshLocation();
    void refreshCanChangeFolder();
    void setCleaning(bool cleaning);
    void setTemporaryCleanupStatus(const QString& status);
    void setMaximumFileSizeDraft(const QString& draft);
    void setApplySuccess(bool shown);
    static QCoro::Task<void> runTemporaryCleanup(QPointer<StorageSectionViewModel> self);

    VirevidState& m_state;
    SettingsStore& m_settings;
    TimerSource& m_timers;
    Workspace& m_workspace;
    StorageSettingsActions& m_actions;

    Location m_location;
    bool m_canChangeFolder = false;
    bool m_isCleaningTemporaryFiles = false;
    QString m_temporaryCleanupStatus;
    QString m_autoDeletePeriod;
    QString m_maximumFileSizeDraft = QStringLiteral("100");
    bool m_applySuccess = false;
    // One switch-off per accepted Apply, each 3 s after its own; they fire in
    // the order they were armed, and the fired ones at the front go at the
    // next Apply (not inside their own action).
    std::deque<std::unique_ptr<TimerSource::Timer>> m_applySuccessTimers;
    std::size_t m_firedApplySuccessTimers = 0;
};
