#pragma once

#include "core/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The live panel's two stop buttons share one text: the header button's
// tooltip and spoken name, the labelled button's label.
namespace StopRecordingButtonText {
inline constexpr LocalizedText kStopRecording{"StopRecordingButton", "meeting_stop_recording", nullptr,
                                              "Stop Recording"};
} // namespace StopRecordingButtonText

// That text for the buttons' views. Stateless. GUI thread.
class StopRecordingButtonTexts final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString stopRecording READ stopRecording CONSTANT)

public:
    explicit StopRecordingButtonTexts(QObject* parent = nullptr) : QObject(parent) {}

    QString stopRecording() const { return StopRecordingButtonText::kStopRecording.text(); }
};
