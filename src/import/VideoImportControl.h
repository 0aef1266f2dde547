#pragma once

#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

class Message;

// The media import's video operations that a note's retry hands work to:
// the check that a picked file is a usable video, and the import of a video
// into an existing note (validation, audio extraction, thumbnail and the
// note's transcription). GUI thread; both resume their caller on it.
class VideoImportControl {
public:
    virtual ~VideoImportControl() = default;

    // Throws the video error when the file is missing or not a usable video.
    virtual QCoro::Task<void> checkVideo(QUrl video) = 0;
    // Imports `video` in place of `replacing`'s media. Throws when the import
    // could not start or failed.
    virtual QCoro::Task<void> importVideo(QUrl video, std::shared_ptr<Message> replacing) = 0;
};

// No video import in this build: every check and import fails, so a note
// keeps its retry.
class NullVideoImportControl final : public VideoImportControl {
public:
    QCoro::Task<void> checkVideo(QUrl) override {
        throw unavailable();
        co_return;
    }
    QCoro::Task<void> importVideo(QUrl, std::shared_ptr<Message>) override {
        throw unavailable();
        co_return;
    }

private:
    static Error unavailable() {
        return Error(QStringLiteral("video_import_unavailable"), QStringLiteral("Video import is not available"),
                     QStringLiteral("no video import wired"));
    }
};
