#pragma once

#include <QString>

// FFmpeg's own text for one of its error codes (no path in it).
QString ffmpegErrorText(int code);

// FFmpeg's log in our sink, installed once per process. Lines come as
// "[FFmpeg] level=<level> component=<name> <text>".
void routeFfmpegLog();

// While one exists, the path is printed redacted wherever FFmpeg's own lines
// would show it.
class FfmpegLoggedPath {
public:
    explicit FfmpegLoggedPath(QString path);
    ~FfmpegLoggedPath();
    FfmpegLoggedPath(const FfmpegLoggedPath&) = delete;
    FfmpegLoggedPath& operator=(const FfmpegLoggedPath&) = delete;

private:
    QString m_path;
};
