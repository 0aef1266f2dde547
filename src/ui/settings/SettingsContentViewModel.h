#pragma once

#include "ui/settings/SettingsPageServices.h"

// Complete for the meta-object, which returns these types to QML.
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/AcknowledgementsViewModel.h"
#include "ui/settings/BehaviorSettingsViewModel.h"
#include "ui/settings/FeedbackSettingsViewModel.h"
#include "ui/settings/GeneralSettingsViewModel.h"
#include "ui/settings/IntegrationsSettingsViewModel.h"
#include "ui/settings/MeetingRecordingSettingsViewModel.h"
#include "ui/settings/RecordingSettingsViewModel.h"
#include "ui/settings/StorageCategoriesViewModel.h"
#include "ui/settings/StorageSectionViewModel.h"
#include "ui/settings/TranscriptionSettingsViewModel.h"
#include "ui/settings/TranslationSettingsViewModel.h"
#include "ui/speechmodels/ModelSectionViewModel.h"

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

// The one settings page, standalone in the settings window or embedded as
// the main window's settings destination: its sections, the swap for the
// Recycle Bin, the appearance job and, embedded only, the scroll requests
// other parts of the program leave in the state. It lives as long as the
// page's place in its window. GUI thread. Design notes: docs/design/settings.md.
class SettingsContentViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page factory")
    Q_PROPERTY(bool isStandalone READ isStandalone CONSTANT)
    Q_PROPERTY(bool showRecycleBin READ showRecycleBin WRITE setShowRecycleBin NOTIFY showRecycleBinChanged)
    Q_PROPERTY(bool showAcknowledgements READ showAcknowledgements WRITE setShowAcknowledgements NOTIFY
                   showAcknowledgementsChanged)
    Q_PROPERTY(GeneralSettingsViewModel* general READ general CONSTANT)
    Q_PROPERTY(TranscriptionSettingsViewModel* transcription READ transcription CONSTANT)
    Q_PROPERTY(ModelSectionViewModel* speechModels READ speechModels CONSTANT)
    Q_PROPERTY(BehaviorSettingsViewModel* behavior READ behavior CONSTANT)
    Q_PROPERTY(IntegrationsSettingsViewModel* integrations READ integrations CONSTANT)
    Q_PROPERTY(TranslationSettingsViewModel* translation READ translation CONSTANT)
    Q_PROPERTY(RecordingSettingsViewModel* recording READ recording CONSTANT)
    Q_PROPERTY(MeetingRecordingSettingsViewModel* meetingRecording READ meetingRecording CONSTANT)
    Q_PROPERTY(FeedbackSettingsViewModel* feedback READ feedback CONSTANT)
    Q_PROPERTY(QString acknowledgementsRowTitle READ acknowledgementsRowTitle CONSTANT)
    Q_PROPERTY(RecycleBinViewModel* recycleBin READ recycleBin CONSTANT)
public:
    // A request made before the embedded page came on screen is served this
    // long after it did, once the page has been laid out.
    static constexpr std::chrono::milliseconds kAppearanceScrollDelay{100};
    // The anchors the page has. A request naming another one is cleared
    // without scrolling.
    static const QStringList& anchors();

    SettingsContentViewModel(const SettingsPageServices& services, RecycleBinViewModel& recycleBin,
                             bool isStandalone, QObject* parent = nullptr);
    ~SettingsContentViewModel() override;

    bool isStandalone() const { return m_isStandalone; }
    bool showRecycleBin() const { return m_showRecycleBin; }
    void setShowRecycleBin(bool value);
    bool showAcknowledgements() const { return m_showAcknowledgements; }
    void setShowAcknowledgements(bool value);
    GeneralSettingsViewModel* general() const { return m_general; }
    TranscriptionSettingsViewModel* transcription() const { return m_transcription; }
    ModelSectionViewModel* speechModels() const { return m_speechModels; }
    BehaviorSettingsViewModel* behavior() const { return m_behavior; }
    IntegrationsSettingsViewModel* integrations() const { return m_integrations; }
    TranslationSettingsViewModel* translation() const { return m_translation; }
    RecordingSettingsViewModel* recording() const { return m_recording; }
    MeetingRecordingSettingsViewModel* meetingRecording() const { return m_meetingRecording; }
    FeedbackSettingsViewModel* feedback() const { return m_feedback; }
    QString acknowledgementsRowTitle() const;
    RecycleBinViewModel* recycleBin() const { return &m_recycleBin; }

    // The storage section's view models are made each time the page builds
    // the section, owned by `owner`, the section's place, and gone with it.
    Q_INVOKABLE StorageSectionViewModel* makeStorageSection(QObject* owner);
    Q_INVOKABLE StorageCategoriesViewModel* makeStorageCategories(QObject* owner);
    // Each opening of the acknowledgements sheet shows a page made anew.
    Q_INVOKABLE AcknowledgementsViewModel* makeAcknowledgements(QObject* owner);

    // The page came on screen: the window was shown, the destination was
    // chosen, or the page came back from the Recycle Bin.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void showRecycleBinChanged();
    void showAcknowledgementsChanged();
    // The page takes the keyboard, so that its keys reach it.
    void focusRequested();
    // Scroll so that the anchor's element is at the top of the page.
    void scrollRequested(const QString& anchor);

private:
    void pendingTargetChanged();
    void scrollAndClear(const QString& target);

    SettingsPageServices m_services;
    RecycleBinViewModel& m_recycleBin;
    bool m_isStandalone;
    bool m_showRecycleBin = false;
    bool m_showAcknowledgements = false;
    GeneralSettingsViewModel* m_general;
    TranscriptionSettingsViewModel* m_transcription;
    ModelSectionViewModel* m_speechModels;
    BehaviorSettingsViewModel* m_behavior;
    IntegrationsSettingsViewModel* m_integrations;
    TranslationSettingsViewModel* m_translation;
    RecordingSettingsViewModel* m_recording;
    MeetingRecordingSettingsViewModel* m_meetingRecording;
    FeedbackSettingsViewModel* m_feedback;
    // The appearance's delayed scroll; a later appearance takes its place.
    std::unique_ptr<TimerSource::Timer> m_delayedScroll;
};
