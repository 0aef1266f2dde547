#pragma once

// Complete for the meta-object, which returns these types to QML.
#include "state/hud/FloatingRecorderControl.h"
#include "ui/hud/FloatingAudioLevelState.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What one build of the floating recorder's content shows. The window
// controller makes a new one for every state it shows and every layout
// change.
struct FloatingRecorderContent {
    FloatingRecorderState state;
    std::optional<QString> deviceToast;
    bool deviceToastProminent = false;
    std::optional<QString> noticeToast;
    // Replaces the state's text in the status row.
    std::optional<QString> textOverride;
    // The recording state shows the live-text panel.
    bool showsLiveText = false;
    // The live-text panel starts closed and opens.
    bool liveTextAnimatesIn = false;
    bool operator==(const FloatingRecorderContent&) const = default;
};

// The view model of one build of the floating recorder's content
// (FloatingRecorderView.qml): the state's kind, texts and symbol, the toast,
// and the live text with its measures. GUI thread.
class FloatingRecorderViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the floating recorder's controller")
    Q_PROPERTY(FloatingAudioLevelState* levelState READ levelState CONSTANT)
    Q_PROPERTY(StateKind stateKind READ stateKind CONSTANT)
    // The status row's text: the override, else the state's text, else empty.
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    // Loading and busy read dimmed.
    Q_PROPERTY(bool statusTextMuted READ statusTextMuted CONSTANT)
    // A spinner stands in for the symbol while a model loads or the system
    // speech engine is not ready.
    Q_PROPERTY(bool showsSpinner READ showsSpinner CONSTANT)
    // Empty when the state has none.
    Q_PROPERTY(QString symbolName READ symbolName CONSTANT)
    Q_PROPERTY(ColorRole symbolColor READ symbolColor CONSTANT)
    // The one toast above the state: the notice wins over a device toast.
    Q_PROPERTY(ToastKind toastKind READ toastKind CONSTANT)
    Q_PROPERTY(QString toastText READ toastText CONSTANT)
    Q_PROPERTY(bool showsLiveText READ showsLiveText CONSTANT)
    Q_PROPERTY(bool liveTextAnimatesIn READ liveTextAnimatesIn CONSTANT)
    // The live text as drawn: the settled words, then the separator with the
    // changing words.
    Q_PROPERTY(QString liveConfirmedText READ liveConfirmedText NOTIFY liveTextChanged)
    Q_PROPERTY(QString liveTentativeText READ liveTentativeText NOTIFY liveTextChanged)
    Q_PROPERTY(double liveTextLineHeight READ liveTextLineHeight CONSTANT)
    Q_PROPERTY(double liveTextLineSpacing READ liveTextLineSpacing CONSTANT)
    Q_PROPERTY(double liveTextWidth READ liveTextWidth CONSTANT)
    // The height of the previous block, so a rebuilt panel keeps its size.
    Q_PROPERTY(double rememberedLiveTextHeight READ rememberedLiveTextHeight CONSTANT)
public:
    enum class StateKind {
        MODEL_LOADING,
        RECORDING,
        TRANSCRIBING,
        DONE,
        NO_SPEECH,
        PASTE_FAILED,
        FAILED_AUDIO_SAVED,
        RECORDING_NOT_SAVED,
        RECORDING_START_FAILED,
        APPLE_SPEECH_FALLBACK,
        BUSY,
        MICROPHONE_REQUIRED,
        ACCESSIBILITY_REQUIRED,
    };
    Q_ENUM(StateKind)
    enum class ColorRole { NO_COLOR, WARNING, ERROR, SECONDARY_TEXT };
    Q_ENUM(ColorRole)
    enum class ToastKind { NO_TOAST, NOTICE, DEVICE, PROMINENT_DEVICE };
    Q_ENUM(ToastKind)

    // `liveText` may be none: no live text then.
    FloatingRecorderViewModel(FloatingRecorderContent content, FloatingAudioLevelState& levelState,
                              VoiceTypingLiveText* liveText, QObject* parent = nullptr);

    const FloatingRecorderContent& content() const { return m_content; }
    FloatingAudioLevelState* levelState() const { return &m_levelState; }
    VoiceTypingLiveText* liveText() const { return m_liveText; }

    StateKind stateKind() const;
    QString statusText() const;
    bool statusTextMuted() const;
    bool showsSpinner() const;
    QString symbolName() const;
    ColorRole symbolColor() const;
    ToastKind toastKind() const;
    QString toastText() const;
    bool showsLiveText() const { return m_content.showsLiveText; }
    bool liveTextAnimatesIn() const { return m_content.liveTextAnimatesIn; }
    QString liveConfirmedText() const;
    QString liveTentativeText() const;
    double liveTextLineHeight() const;
    double liveTextLineSpacing() const;
    double liveTextWidth() const;
    double rememberedLiveTextHeight() const;

    // The elapsed recording time as the row shows it.
    Q_INVOKABLE QString durationText(double seconds) const;
    Q_INVOKABLE double progressFraction(double elapsed, double estimatedDuration) const;
    // Where a live text of the measured height lies: {lineCount, linesInView,
    // viewportHeight, textOffset, topPadding, fades}.
    Q_INVOKABLE QVariantMap liveTextViewport(double height) const;
    // The top fade's stops, {location, opacity}, from the top down.
    Q_INVOKABLE QVariantList liveTextFadeStops(double viewportHeight) const;
    // A new measured height of the live text, remembered for the next build.
    Q_INVOKABLE void rememberLiveTextHeight(double height);
    Q_INVOKABLE void noteLiveTextLineCountChanged();

Q_SIGNALS:
    // The live text's number of lines changed: the window's shape and shadow
    // follow.
    void liveTextLineCountChanged();
    void liveTextChanged();

private:
    FloatingRecorderContent m_content;
    FloatingAudioLevelState& m_levelState;
    VoiceTypingLiveText* m_liveText;
};
