/*
 * Passes FFmpeg's log lines to the program's own log with the paths of open files redacted. FFmpeg
 * calls back with pieces of a line, which gather per thread until a newline, and only the whole
 * line is redacted and logged, so a path split over two pieces is still found. The list of paths
 * is shared by all threads under one mutex; each FfmpegLoggedPath adds its path on construction
 * and takes it out on destruction.
 */
#include "platform/media/FfmpegLog.h"

#include "core/Log.h"
#include "core/Redaction.h"

#include <QByteArray>
#include <QStringList>

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

using namespace Qt::Literals::StringLiterals;

namespace {

struct OpenPaths {
    std::mutex mutex;
    QStringList paths;
};

OpenPaths& openPaths() {
    static OpenPaths p;
    return p;
}

QString redactOpenPaths(QString text) {
    OpenPaths& open = openPaths();
    std::lock_guard lock(open.mutex);
    for (const QString& path : open.paths)
        text.replace(path, redactedPath(path));
    return text;
}

// Lower numbers are graver in FFmpeg, so the tests run upwards: 16 fails the first and gives
// "error", 24 gives "warning".
QStringView levelName(int level) {
    if (level <= AV_LOG_FATAL)
        return u"fatal";
    if (level <= AV_LOG_ERROR)
        return u"error";
    if (level <= AV_LOG_WARNING)
        return u"warning";
    return u"info";
}

// FFmpeg writes a line in several calls; the pieces are kept per thread
// until its newline arrives.
thread_local QByteArray t_pending;
thread_local QString t_component;

void ffmpegLogCallback(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg calls a custom callback for every level, so the filtering has to happen here.
    if (level > av_log_get_level())
        return;
    // No exception may cross back into FFmpeg.
    try {
        char piece[1024];
        va_list copy;
        va_copy(copy, arguments);
        std::vsnprintf(piece, sizeof piece, format, copy);
        va_end(copy);
        if (t_pending.isEmpty()) {
            // A context with a class has the AVClass pointer as its first member.
            const AVClass* avClass = context ? *static_cast<AVClass**>(context) : nullptr;
            t_component = avClass ? QString::fromUtf8(avClass->item_name(context)) : u"ffmpeg"_s;
        }
        t_pending.append(piece);
        if (!t_pending.endsWith('\n'))
            return;
        const QString text = QString::fromUtf8(t_pending).trimmed();
        // Cleared before logging, so the next line starts empty whatever happens below.
        t_pending.clear();
        if (text.isEmpty())
            return;
        logLine(u"FFmpeg", u"level=%1 component=%2 %3"_s.arg(levelName(level), t_component, redactOpenPaths(text)));
    } catch (...) {
        t_pending.clear();
    }
}

} // namespace

QString ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(ffmpegLogCallback);
    });
}

FfmpegLoggedPath::FfmpegLoggedPath(QString path) : m_path(std::move(path)) {
    OpenPaths& open = openPaths();
    std::lock_guard lock(open.mutex);
    open.paths.append(m_path);
}

FfmpegLoggedPath::~FfmpegLoggedPath() {
    OpenPaths& open = openPaths();
    std::lock_guard lock(open.mutex);
    // Removes one entry only: with two objects on the same path, it stays redacted until both are
    // gone.
    open.paths.removeOne(m_path);
}
