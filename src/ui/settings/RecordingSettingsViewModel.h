#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class VirevidState;
enum class MaxRecordingDuration;
struct SettingsPageServices;

// The Recording section: the automatic stop, stored through the state, and
// the line that says when it will stop. GUI thread.
class RecordingSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString autoStopTitle READ autoStopTitle CONSTANT)
    // One entry per duration in offer order: its label under "text", its raw text under "value".
    Q_PROPERTY(QVariantList durationOptions READ durationOptions CONSTANT)
    Q_PROPERTY(QString maxRecordingDuration READ maxRecordingDurationRawText NOTIFY maxRecordingDurationChanged)
    // Empty while the recording never stops by itself.
    Q_PROPERTY(QString autoStopDescription READ autoStopDescription NOTIFY maxRecordingDurationChanged)
public:
    explicit RecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    QString title() const;
    QString autoStopTitle() const;
    QVariantList durationOptions() const;
    MaxRecordingDuration maxRecordingDuration() const;
    QString maxRecordingDurationRawText() const;
    QString autoStopDescription() const;

    // A raw text that names no duration changes nothing.
    Q_INVOKABLE void selectMaxRecordingDuration(const QString& rawText);

Q_SIGNALS:
    void maxRecordingDurationChanged();

private:
    VirevidState& m_state;
    QString m_shown;
};
