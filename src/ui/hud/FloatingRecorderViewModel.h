#pragma once

// Complete for the meta-object, which returns these types to QML.
#include "state/hud/FloatingRecorderControl.h"
#include "ui/hud/FloatingAudioLevelState.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QObject>
#include <QString>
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
// (FloatingRecorderView.qml). GUI thread.
class FloatingRecorderViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the floating recorder's controller")
    Q_PROPERTY(FloatingAudioLevelState* levelState READ levelState CONSTANT)
public:
    // `liveText` may be none: no live text then.
    FloatingRecorderViewModel(FloatingRecorderContent content, FloatingAudioLevelState& levelState,
                              VoiceTypingLiveText* liveText, QObject* parent = nullptr);

    const FloatingRecorderContent& content() const { return m_content; }
    FloatingAudioLevelState* levelState() const { return &m_levelState; }
    VoiceTypingLiveText* liveText() const { return m_liveText; }

Q_SIGNALS:
    // The live text's number of lines changed: the window's shape and shadow
    // follow.
    void liveTextLineCountChanged();

private:
    FloatingRecorderContent m_content;
    FloatingAudioLevelState& m_levelState;
    VoiceTypingLiveText* m_liveText;
};
