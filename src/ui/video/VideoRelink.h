#pragma once

#include "ui/video/VideoRelinkRules.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
struct LocalizedText;
class FileOps;
class Message;
class SecurityScopedBookmarks;
class VideoMedia;
class VirevidState;

// The video page's state that a relink and a metadata load change; the page
// shows its error alert from errorMessage while showingError is set.
struct VideoRelinkPageState {
    bool isRelinkingVideo = false;
    std::optional<QString> errorMessage;
    bool showingError = false;
    std::optional<QUrl> accessedVideoURL;
    double videoDuration = 0;
    double videoAspectRatio = 16.0 / 9.0;
};

// Finds a moved video for the video page: the open panel, the inspection of
// the chosen file, the identity checks and their questions, the new
// reference on the page's note and the app-wide list's object of it with a
// rollback on every failure, and the reopening in the player. Also loads a
// video's duration and shape off the GUI thread. GUI thread; a relink or a
// load that outlives the page changes nothing once it resumes.
class VideoRelink final : public QObject {
    Q_OBJECT
public:
    // What the page's player does for a relink.
    struct Player {
        std::function<void()> unload;
        std::function<void(const QUrl&)> load;
        std::function<void(double seconds)> seek;
        // The relinked video starts with no cue under the playhead.
        std::function<void()> clearActiveSegment = {};
    };
    struct Services {
        DialogService& dialogs;
        VideoMedia& media;
        FileOps& files;
        SecurityScopedBookmarks& bookmarks;
        VirevidState& state;
        Player player;
        // Loads and stores the note's audio duration; none when unavailable.
        std::function<QCoro::Task<>(Message&)> fetchAudioMetadata;
        // The page's own step after a metadata load (the untimed cue's end).
        std::function<void(double duration)> onDurationLoaded;
    };

    VideoRelink(Services services, std::shared_ptr<Message> note, QObject* parent = nullptr);

    const VideoRelinkPageState& pageState() const { return m_state; }
    VideoRelinkPageState& pageState() { return m_state; }

    // The "Locate Video…" button: the open panel, then relinkVideo with the
    // chosen file. Nothing while a relink runs.
    void locateVideo();
    QCoro::Task<> relinkVideo(QUrl chosen);
    QCoro::Task<> loadVideoMetadata(QUrl video);
    void applyVideoMetadata(const VideoMetadata& metadata);
    // Opens the note's video (none when it cannot be reached); a refreshed
    // bookmark is written with the library a moment later.
    std::optional<QUrl> startAccessingNoteVideo();
    // Sets the page's error alert going with `message`.
    void showError(const QString& message);

Q_SIGNALS:
    void pageStateChanged();

private:
    QCoro::Task<bool> verifyRelinkCandidate(OriginalVideoSourceIdentity candidate);
    QCoro::Task<bool> confirm(const LocalizedText& title, const LocalizedText& message, QString fileName);
    void reopenAfterFailure();

    Services m_services;
    std::shared_ptr<Message> m_note;
    VideoRelinkPageState m_state;
};

// The duration and shape of a video, read on the thread pool; resumes on the
// caller's thread. Only a regular file is read: a FIFO or a device would
// never end. Throws VideoError (fileNotFound, the mapped media failure,
// invalidDuration).
QCoro::Task<VideoMetadata> readVideoMetadata(VideoMedia& media, FileOps& files, QUrl video);

// The relink's inspection: VideoUtils::validateVideo, for a regular file
// only (anything else fails as a missing file, before any media work).
QCoro::Task<VideoUtils::VideoProbe> inspectRelinkCandidate(VideoMedia& media, FileOps& files, QUrl video);
