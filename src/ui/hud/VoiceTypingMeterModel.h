#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The level meter's animation state, kept by the level model so that the
// animation carries on when the panel's content is built anew. GUI thread.
class VoiceTypingMeterModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("kept by the floating recorder's level model")
public:
    explicit VoiceTypingMeterModel(bool reduceMotion, QObject* parent = nullptr);
};
