#pragma once

#include "meeting/coordinator/MeetingRecordingIndicator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The recording indicator's content as its view binds to it: the app, the
// elapsed time, the warning and which buttons apply. The coordinator sends
// new content every second; a property notifies only when it changed. GUI
// thread.
class MeetingRecordingIndicatorViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording indicator window")
    Q_PROPERTY(QString appName READ appName NOTIFY contentChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY contentChanged)
    Q_PROPERTY(QString warningText READ warningText NOTIFY contentChanged)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY contentChanged)
    Q_PROPERTY(bool canAddMarker READ canAddMarker NOTIFY contentChanged)
    Q_PROPERTY(bool canDismiss READ canDismiss NOTIFY contentChanged)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QString addMarkerLabel READ addMarkerLabel CONSTANT)
    Q_PROPERTY(QString addMarkerHelp READ addMarkerHelp CONSTANT)
    Q_PROPERTY(QString stopLabel READ stopLabel CONSTANT)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)

public:
    // No default: an uncreatable type must not be default-constructible for
    // Qt 6.4's registration of a final class.
    explicit MeetingRecordingIndicatorViewModel(QObject* parent);

    void setContent(const MeetingRecordingIndicatorContent& content);

    QString appName() const { return m_appName; }
    QString durationText() const { return m_durationText; }
    QString warningText() const { return m_warningText; }
    bool hasWarning() const { return !m_warningText.isEmpty(); }
    bool canAddMarker() const { return static_cast<bool>(m_content.onAddMarker); }
    bool canDismiss() const { return static_cast<bool>(m_content.onDismiss); }
    QString productName() const;
    QString closeLabel() const;
    QString addMarkerLabel() const;
    QString addMarkerHelp() const;
    QString stopLabel() const;
    QString dismissLabel() const;

    Q_INVOKABLE void addMarker();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void contentChanged();

private:
    MeetingRecordingIndicatorContent m_content;
    QString m_appName;
    QString m_durationText;
    QString m_warningText;
    bool m_hadMarker = false;
    bool m_hadDismiss = false;
};

// "%02d:%02d" of the whole seconds; minutes go past 59.
QString meetingRecordingDurationText(double seconds);
