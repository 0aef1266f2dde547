#include "ui/notecard/VideoThumbnailLoader.h"

#include "core/Log.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Behind the pool's ordinary work: a thumbnail is never what the user waits
// on first.
constexpr int kReadPriority = -1;

} // namespace

VideoThumbnailLoader::VideoThumbnailLoader(QObject* parent)
    : VideoThumbnailLoader(&VideoThumbnailLoader::readImageFile, *QThreadPool::globalInstance(), parent) {}

VideoThumbnailLoader::VideoThumbnailLoader(Reader reader, QThreadPool& pool, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)), m_pool(pool) {}

VideoThumbnailLoader::~VideoThumbnailLoader() {
    cancel();
}

void VideoThumbnailLoader::setUrl(const QUrl& url) {
    if (url == m_url)
        return;
    m_url = url;
    restart();
}

void VideoThumbnailLoader::setOnScreen(bool onScreen) {
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    restart();
}

QImage VideoThumbnailLoader::readImageFile(const QString& filePath) {
    if (filePath.isEmpty())
        return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return QImage::fromData(data);
}

void VideoThumbnailLoader::restart() {
    cancel();
    setImage({});
    setDidFailToLoad(false);
    if (!m_onScreen)
        return;

    const quint64 generation = ++m_generation;
    auto promise = std::make_shared<QPromise<QImage>>();
    auto* watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation || watcher != m_watcher)
            return;
        m_watcher.clear();
        const QFuture<QImage> future = watcher->future();
        finishLoad(future.resultCount() > 0 ? future.result() : QImage());
    });
    watcher->setFuture(promise->future());
    promise->start();

    // The job holds the path and the reader, never the loader, which may be
    // gone by the time it runs.
    const QString path = m_url.isLocalFile() ? m_url.toLocalFile() : QString();
    m_pool.start(
        [promise, reader = m_reader, path] {
            QImage image;
            try {
                image = reader(path);
            } catch (...) {
                logLine(u"VideoMessageThumbnail"_s, u"thumbnail read failed"_s);
            }
            promise->addResult(std::move(image));
            promise->finish();
        },
        kReadPriority);
}

void VideoThumbnailLoader::cancel() {
    ++m_generation;
    if (m_watcher) {
        // Deleting the watcher also discards a result already on its way.
        delete m_watcher.data();
        m_watcher.clear();
    }
}

void VideoThumbnailLoader::finishLoad(QImage image) {
    // Both are set before either is announced, so a reader of one sees the
    // other already in its final state.
    const bool imageChanges = !image.isNull() || !m_image.isNull();
    const bool failureChanges = image.isNull() != m_didFailToLoad;
    m_image = std::move(image);
    m_didFailToLoad = m_image.isNull();
    if (imageChanges)
        Q_EMIT imageChanged();
    if (failureChanges)
        Q_EMIT didFailToLoadChanged();
}

void VideoThumbnailLoader::setImage(QImage image) {
    if (image.isNull() && m_image.isNull())
        return;
    m_image = std::move(image);
    Q_EMIT imageChanged();
}

void VideoThumbnailLoader::setDidFailToLoad(bool failed) {
    if (failed == m_didFailToLoad)
        return;
    m_didFailToLoad = failed;
    Q_EMIT didFailToLoadChanged();
}
