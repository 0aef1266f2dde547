/*
 * Logs each capture operation and completes it without waiting. A start leaves an empty file on
 * disk and publishes its URL and delegate; a stop clears only the URL.
 */
#include "fakes/audio/FakeCaptureRecorder.h"

QCoro::Task<> FakeCaptureRecorder::prewarm() {
    m_log.note(QStringLiteral("capture.prewarm"));
    co_return;
}

QCoro::Task<> FakeCaptureRecorder::startRecording(QUrl toOutputFile, AudioRecorderDelegate& recordingDelegate,
                                                  RecorderFormat format, std::stop_token) {
    m_log.note(format == RecorderFormat::aac ? QStringLiteral("capture.startRecording(aac)")
                                             : QStringLiteral("capture.startRecording(lpcm)"));
    QString path = toOutputFile.toLocalFile();
    // Swaps the text after the last dot: "/tmp/a.m4a" becomes "/tmp/a.wav". An lpcm start keeps
    // its path even when `aacFails` is set.
    if (format == RecorderFormat::aac && aacFails)
        path = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray());
    // Holds the path really used, so after the swap it differs from the URL the caller passed.
    active = QUrl::fromLocalFile(path);
    // A plain pointer that stopRecording() leaves set, so the delegate must outlive any report a
    // test sends through it.
    delegate = &recordingDelegate;
    co_return;
}

QCoro::Task<> FakeCaptureRecorder::stopRecording() {
    m_log.note(QStringLiteral("capture.stopRecording"));
    active.reset();
    co_return;
}

QCoro::Task<> FakeCaptureRecorder::pauseRecording() {
    m_log.note(QStringLiteral("capture.pauseRecording"));
    co_return;
}

QCoro::Task<> FakeCaptureRecorder::resumeRecording() {
    m_log.note(QStringLiteral("capture.resumeRecording"));
    co_return;
}
