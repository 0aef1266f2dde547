#pragma once

#include "meeting/detection/MeetingRecordingIndicator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The recording indicator's content as its view binds to it: the elapsed
// time, the notice and which buttons apply. The coordinator sends new
// content every second; the capture's health warning redraws the notice in
// between. A property notifies only when it changed. GUI thread.
class MeetingRecordingIndicatorPresentation final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording indicator window")
    Q_PROPERTY(QString durationText READ durationText NOTIFY contentChanged)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY contentChanged)
    Q_PROPERTY(QString warningTitle READ warningTitle NOTIFY contentChanged)
    Q_PROPERTY(QString warningDetail READ warningDetail NOTIFY contentChanged)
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
    explicit MeetingRecordingIndicatorPresentation(QObject* parent);

    void setContent(const MeetingRecordingIndicatorContent& content);

    QString durationText() const { return m_durationText; }
    bool hasWarning() const { return !m_warningTitle.isEmpty(); }
    QString warningTitle() const { return m_warningTitle; }
    QString warningDetail() const { return m_warningDetail; }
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
    // Reads the notice anew; emits when anything shown changed.
    void refresh();

    MeetingRecordingIndicatorContent m_content;
    QPointer<const MeetingCaptureManager> m_capture;
    QMetaObject::Connection m_captureConnection;
    QString m_durationText;
    QString m_warningTitle;
    QString m_warningDetail;
    bool m_hadMarker = false;
    bool m_hadDismiss = false;
};
