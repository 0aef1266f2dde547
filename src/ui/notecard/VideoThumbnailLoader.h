#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QThreadPool;
template <typename T>
class QFutureWatcher;

// Loads the thumbnail image of a video note: the file is read and decoded
// on a worker thread, and the image is taken on the GUI thread only while
// the load that asked for it is still the current one, so the image of an
// earlier url never replaces a newer one and nothing arrives once the loader
// is gone. It loads only while it is on screen and drops the image when it
// leaves. GUI thread.
class VideoThumbnailLoader final : public QObject {
    Q_OBJECT
public:
    // Reads and decodes one file on a worker thread; a null image when the
    // file cannot be read or decoded. Must not touch any QObject.
    using Reader = std::function<QImage(const QString& filePath)>;

    explicit VideoThumbnailLoader(QObject* parent = nullptr);
    VideoThumbnailLoader(Reader reader, QThreadPool& pool, QObject* parent = nullptr);
    ~VideoThumbnailLoader() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    bool isOnScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    // True exactly when the last load ended without an image; false while
    // a load runs.
    bool didFailToLoad() const { return m_didFailToLoad; }

    // The whole file decoded; nothing for a missing, unreadable or
    // undecodable file (not logged: a missing thumbnail is ordinary).
    static QImage readImageFile(const QString& filePath);

Q_SIGNALS:
    void imageChanged();
    void didFailToLoadChanged();

private:
    void restart();
    void cancel();
    void finishLoad(QImage image);
    void setImage(QImage image);
    void setDidFailToLoad(bool failed);

    Reader m_reader;
    QThreadPool& m_pool;
    QUrl m_url;
    bool m_onScreen = false;
    QImage m_image;
    bool m_didFailToLoad = false;
    quint64 m_generation = 0;
    QPointer<QFutureWatcher<QImage>> m_watcher;
};
