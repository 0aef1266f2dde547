#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class QVideoSink;

// The one media player of a video page: a local video file, its picture on
// a sink the views share, its sound on the default output. Called on the
// GUI thread; only seek completions may arrive on another thread.
class VideoPlayback {
public:
    enum class State { stopped, playing, paused };

    // Runs once per seek: true when the first picture at or after the
    // target arrived, false when a later seek, a new source or the wait's
    // bound cut it short. May run on any thread.
    using SeekCompletion = std::function<void(bool finished)>;

    virtual ~VideoPlayback() = default;

    // Replaces the file (an empty URL releases it). The new file is held
    // paused at its beginning, its first picture on the sink; pending seeks
    // end unfinished.
    virtual void setSource(const QUrl& url) = 0;
    virtual QUrl source() const = 0;
    // Starts or resumes at once at `rate` (1 is normal speed). False when it
    // cannot, for want of a sound output to play on (no sound server): the
    // file stays held where it was. Without a file it starts nothing and
    // refuses nothing.
    virtual bool playAtRate(double rate) = 0;
    virtual void pause() = 0;
    // Ends playback and goes back to the beginning, holding its first picture.
    virtual void stop() = 0;
    // Exact seek to `seconds`. The position reads the target at once; the
    // completion follows the picture. A pending seek ends unfinished first.
    virtual void seek(double seconds, SeekCompletion completion) = 0;
    // Ends the pending seek unfinished; nothing without one.
    virtual void cancelPendingSeeks() = 0;

    // Seconds; NaN when there is no file or it is not known yet.
    virtual double position() const = 0;
    virtual double duration() const = 0;
    virtual double rate() const = 0;
    virtual State state() const = 0;
    // Playback reached the end of the file and stands there. The position
    // then reads near the duration, not always on it.
    virtual bool isAtEnd() const = 0;
    // Called on the GUI thread each time playback reaches the end of the
    // file, or of its sound when that ends first; none clears it.
    virtual void setOnEnd(std::function<void()> onEnd) = 0;
    // Seconds where the file's sound ends; NaN when not known. A sound that
    // ends before the picture ends the playback there, as the end of the
    // file does: the note made from the video ends there too.
    virtual void setSoundEnd(double seconds) = 0;

    // Where the pictures arrive; the views show what it holds. Lives as long
    // as the playback.
    virtual QVideoSink* videoSink() const = 0;
};

class VideoPlaybackFactory {
public:
    virtual ~VideoPlaybackFactory() = default;
    virtual std::unique_ptr<VideoPlayback> create() = 0;
};
