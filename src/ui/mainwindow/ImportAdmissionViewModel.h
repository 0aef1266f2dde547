#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class Clock;
class DialogService;
class MediaImportControl;
class SettingsStore;
class VirevidState;
class VoiceOverStateAnnouncer;

// The step in front of media import for files dropped on the main window or
// picked with its import button: which files are importable, the refusals
// while a recording runs and of unsupported types (logged, kept as a support
// breadcrumb, told in an alert), the home list of imported notes, and the
// hand-over to the import one by one or as a batch. GUI thread.
class ImportAdmissionViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    // Without media import the button is disabled and the window takes no drops.
    Q_PROPERTY(bool isImportAvailable READ isImportAvailable CONSTANT)
    Q_PROPERTY(QString dropToImportText READ dropToImportText CONSTANT)
    Q_PROPERTY(QString importButtonAccessibilityLabel READ importButtonAccessibilityLabel CONSTANT)
    Q_PROPERTY(QString importButtonHelpText READ importButtonHelpText CONSTANT)

public:
    // How often a batch that waits for a recording to end looks again.
    static constexpr std::chrono::nanoseconds kBatchPollInterval{200'000'000};

    // What the main window's root view answers and does for the import, and
    // the library store's state.
    struct Hooks {
        // The onboarding shows in place of the pages: drops are refused.
        std::function<bool()> isShowingOnboarding;
        // Clears the selected note, the detail page and the search and shows
        // the home page; the history filter is set here afterwards.
        std::function<void()> showHomeList;
        // The library store has no usable library folder (it runs on a
        // fallback): a batch then leaves the home list as it is.
        std::function<bool()> isLibraryInFallbackState;
    };

    ImportAdmissionViewModel(VirevidState& state, MediaImportControl& imports, SettingsStore& settings,
                             const Clock& clock, DialogService& dialogs, VoiceOverStateAnnouncer& voiceOver,
                             Hooks hooks, QObject* parent = nullptr);
    ~ImportAdmissionViewModel() override;

    bool isRecording() const { return m_isRecording; }
    bool isImportAvailable() const;
    QString dropToImportText() const;
    QString importButtonAccessibilityLabel() const;
    // The button's label while import works, else why it is disabled.
    QString importButtonHelpText() const;

    // The drop of the given items (the lines of the drag's URI list) on the
    // window; true when the drop is taken. The import itself starts on a
    // later turn of the event loop.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls);
    // The import button: an open panel for audio and video files.
    Q_INVOKABLE void openImportPanel();

    // "wav", "mp3", "m4a", "aac", "flac", "ogg", "aiff", "caf", "wma".
    static const QStringList& supportedAudioExtensions();
    // By its extension, as a video, or by the file's own audio or video type.
    static bool isSupportedMediaFile(const QUrl& url);
    // The file name patterns the import panel offers: every audio type, the
    // audio extensions above, and the supported video types.
    static QStringList importPanelFilePatterns();

Q_SIGNALS:
    void isRecordingChanged();

private:
    // One line of a drop's URI list as the admission sees it.
    struct DroppedItem {
        QUrl url;
        // The MIME types that stand for it in the log lines.
        QStringList registeredTypes;
        // A line without a scheme is plain text, no URL.
        bool carriesURL = false;
    };
    static QList<DroppedItem> droppedItems(const QList<QUrl>& urls);

    bool isShowingOnboarding() const;
    bool isLibraryInFallbackState() const;
    bool handleMultiFileDrop(const QList<DroppedItem>& items);
    void handleImportPanelResult(const QList<QUrl>& files);
    void reportUnreadableDropItem(const QStringList& registeredTypes, const QString& requestedType);
    void revealImportedNotes();
    void rejectWhileRecording(const QString& entry, std::optional<qsizetype> files);
    // One file of a type that is not imported.
    void rejectUnsupportedFile(const QString& entry, const QUrl& url);
    void rejectUnsupported(const QString& entry, qsizetype files);
    void reportImportFailure(const QString& entry, const std::exception_ptr& failure);
    void recordRejection(const QString& reason);
    void showImportBlockedAlert();
    void showUnsupportedFileAlert();
    void showImportFailedAlert(const std::optional<QString>& message);
    void updateIsRecording();
    void later(std::function<void()> work);

    // One dropped or picked file; `entry` names which in the log.
    static QCoro::Task<> importSingleFile(QPointer<ImportAdmissionViewModel> self, QUrl url, QString entry);
    static QCoro::Task<> startImportBatch(QPointer<ImportAdmissionViewModel> self, QList<QUrl> urls, QString entry,
                                          qsizetype skippedBefore);
    static QCoro::Task<> importOneFile(MediaImportControl& imports, QUrl url);

    VirevidState& m_state;
    MediaImportControl& m_imports;
    SettingsStore& m_settings;
    const Clock& m_clock;
    DialogService& m_dialogs;
    VoiceOverStateAnnouncer& m_voiceOver;
    Hooks m_hooks;
    bool m_isRecording = false;
};
