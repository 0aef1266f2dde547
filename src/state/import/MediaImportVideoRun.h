#pragma once

#include "import/VideoProbe.h"
#include "state/import/MediaImportState.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class AudioFileWriters;
class FileOps;
class Message;
class VideoMedia;

// What the video import's media work runs on.
struct VideoImportLayers {
    VideoMedia& media;
    AudioFileWriters& writers;
    FileOps& files;
};

// The access to a video the user handed over, given back once, at the end
// of its import or earlier when released.
class VideoImportAccess {
public:
    explicit VideoImportAccess(QUrl url);
    ~VideoImportAccess();
    VideoImportAccess(const VideoImportAccess&) = delete;
    VideoImportAccess& operator=(const VideoImportAccess&) = delete;

    void release();

private:
    QUrl m_url;
    bool m_started;
};

// One video import from its placeholder to its end. GUI thread.
struct MediaImportState::VideoImportRun {
    explicit VideoImportRun(QUrl video) : url(video), localURL(video), access(std::move(video)) {}

    // As handed in, and where its contents are read (a fetched copy's name).
    QUrl url;
    QUrl localURL;
    VideoImportAccess access;
    std::optional<QUuid> batchID;
    // The file's name without its extension.
    QString name;
    // The placeholder still showed the download text.
    bool madeWithDownloadText = false;
    std::shared_ptr<Message> replacing;
    std::shared_ptr<Message> placeholder;
    // The placeholder's, and every later note's of this import.
    QUuid id;
    VideoUtils::VideoProbe probe;
};
