#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Announcer;
class DialogService;
class ModelManager;
class SettingsStore;
class TranscriptStorage;
class VirevidState;
class VoiceTypingReadiness;

// The home page's chrome: the header line (recording, transcribing, voice
// typing ready, or the product name), the language and legacy-notes banners,
// the input-device notice, and the two start-up alerts. It keeps one setting,
// the dismissed language recommendation. GUI thread.
class HomeHeaderViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_PROPERTY(int headerCase READ headerCase NOTIFY headerChanged)
    Q_PROPERTY(bool isRecordingPaused READ isRecordingPaused NOTIFY headerChanged)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString transcribingText READ transcribingText CONSTANT)
    Q_PROPERTY(QString voiceTypingReadyText READ voiceTypingReadyText CONSTANT)
    Q_PROPERTY(QString holdText READ holdText CONSTANT)
    Q_PROPERTY(QString triggerKeyLabel READ triggerKeyLabel NOTIFY headerChanged)
    Q_PROPERTY(bool showsLanguageBanner READ showsLanguageBanner NOTIFY bannersChanged)
    Q_PROPERTY(QString languageBannerText READ languageBannerText NOTIFY bannersChanged)
    Q_PROPERTY(bool showsLegacyNotesBanner READ showsLegacyNotesBanner NOTIFY bannersChanged)
    Q_PROPERTY(QString legacyNotesBannerText READ legacyNotesBannerText CONSTANT)
    Q_PROPERTY(QString bannerActionText READ bannerActionText CONSTANT)
    Q_PROPERTY(QString bannerDismissText READ bannerDismissText CONSTANT)
    Q_PROPERTY(QString deviceToastText READ deviceToastText NOTIFY deviceToastChanged)
public:
    enum HeaderCase { Recording, Transcribing, VoiceTypingReady, ProductName };
    Q_ENUM(HeaderCase)

    struct Services {
        VirevidState& state;
        SettingsStore& settings;
        DialogService& dialogs;
        Announcer& announcer;
        const VoiceTypingReadiness& voiceTyping;
        // The library store, for its legacy-notes flag; none in a build or
        // test without it.
        TranscriptStorage* storage = nullptr;
        // The speech models, for the migration's download; none without them.
        ModelManager* models = nullptr;
        // The root view's page changes.
        std::function<void()> openSettingsPage;
    };

    explicit HomeHeaderViewModel(Services services, QObject* parent = nullptr);
    ~HomeHeaderViewModel() override;

    int headerCase() const;
    bool isRecordingPaused() const;
    static QString productName();
    static QString transcribingText();
    static QString voiceTypingReadyText();
    static QString holdText();
    QString triggerKeyLabel() const;
    bool showsLanguageBanner() const;
    QString languageBannerText() const;
    bool showsLegacyNotesBanner() const;
    static QString legacyNotesBannerText();
    static QString bannerActionText();
    static QString bannerDismissText();
    QString deviceToastText() const;

    Q_INVOKABLE void dismissLanguageRecommendation();
    Q_INVOKABLE void openSettingsFromBanner();
    Q_INVOKABLE void openStorageSettings();
    // Re-reads what the header and the banners show (the window's redraw).
    Q_INVOKABLE void refresh();
    // The start-up alerts belong to the home page: they wait until it shows.
    Q_INVOKABLE void setHomePageShown(bool shown);

Q_SIGNALS:
    void headerChanged();
    void bannersChanged();
    void deviceToastChanged();

private:
    void presentMigrationDialogIfAsked();
    void presentQwenNoticeIfAsked();
    void downloadSmallModelForMigration();
    void announceDeviceToast();

    Services m_services;
    int m_headerCase = -1;
    bool m_isRecordingPaused = false;
    QString m_triggerKeyLabel;
    bool m_showsLanguageBanner = false;
    QString m_languageBannerText;
    bool m_showsLegacyNotesBanner = false;
    bool m_migrationDialogShown = false;
    bool m_qwenNoticeShown = false;
    bool m_homePageShown = false;
};
