#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

// The subtitle's stored place and size, read once and mirrored, so that the
// inline player, the full-screen one and the video page that share one see
// every change at once. A setter writes the store and notifies only on a
// change. GUI thread.
class VideoSubtitleSettings final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows a video")
    Q_PROPERTY(double subtitleOffset READ subtitleOffset NOTIFY subtitleOffsetChanged)
    Q_PROPERTY(QString subtitleSizeRaw READ subtitleSizeRaw NOTIFY subtitleSizeChanged)
    Q_PROPERTY(double subtitleSizeScale READ subtitleSizeScale NOTIFY subtitleSizeChanged)
public:
    explicit VideoSubtitleSettings(SettingsStore& settings, QObject* parent = nullptr);

    double subtitleOffset() const { return m_subtitleOffset; }
    void setSubtitleOffset(double offset);
    // The stored text as it is, also one that names no size.
    QString subtitleSizeRaw() const { return m_subtitleSizeRaw; }
    void setSubtitleSizeRaw(const QString& raw);
    double subtitleSizeScale() const;

Q_SIGNALS:
    void subtitleOffsetChanged();
    void subtitleSizeChanged();

private:
    SettingsStore& m_settings;
    double m_subtitleOffset = 0;
    QString m_subtitleSizeRaw;
};
