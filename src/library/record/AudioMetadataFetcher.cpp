/*
 * Finds the duration of a note's audio file and caches it on the note. A call first tries to get
 * by without reading: no file, a cached duration, a recent failure or a fetch already running each
 * end it early or make it wait. Otherwise it starts a loader that tries three readers in turn and
 * stores the first valid result, or notes the failure. The note may be destroyed at any
 * suspension, so it is held weakly and checked again after each one.
 */
#include "library/record/AudioMetadataFetcher.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/AudioDurationReader.h"
#include "library/record/AudioMetadataFetch.h"
#include "library/record/Message.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rejects zero, negative, infinite and NaN lengths, so a cached duration can be used without
// further checks.
bool isValidDuration(double seconds) {
    return std::isfinite(seconds) && seconds > 0;
}

// The shortest text that reads back as the same number, always with a
// fraction or an exponent, so three seconds print as "3.0".
QString secondsText(double value) {
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value > 0 ? u"inf"_s : u"-inf"_s;
    const double magnitude = std::fabs(value);
    // Very small or large values use an exponent: 0.00005 prints as "5e-05". Zero is excluded so
    // that it prints as "0.0".
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += u".0"_s;
    // Restores the sign of a negative zero if formatting dropped it.
    if (std::signbit(value) && !text.startsWith(u'-'))
        text.prepend(u'-');
    return text;
}

// The pointer must hold an exception, since rethrowing a null one is undefined; callers pass it
// only after a catch.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void logFetch(const QString& message) {
    logLine(u"fetchAudioMetadata: "_s + message);
}

} // namespace

AudioMetadataFetcher::AudioMetadataFetcher(AudioDurationReader& reader, const Clock& clock,
                                           LegacyMediaLocations locations)
    : m_reader(reader), m_clock(clock), m_locations(std::move(locations)) {}

QCoro::Task<> AudioMetadataFetcher::fetchAudioMetadata(Message& message) {
    // After a co_await only this pointer may be used, because the message reference may be
    // dangling by then.
    QPointer<Message> note(&message);
    const std::optional<QUrl> url = audioFileURL(message, m_locations);
    if (!url)
        co_return;
    if (const std::optional<double> cached = message.cachedAudioDuration(); cached && *cached > 0) {
        logFetch(u"Using cached duration: "_s + secondsText(*cached) + u"s"_s);
        co_return;
    }
    const std::optional<QUrl>& failedURL = message.failedAudioMetadataURL();
    const std::optional<double>& failedAt = message.failedAudioMetadataAt();
    // A recent failure counts only for the same file, so a note pointed at another file is read at
    // once.
    if (failedURL && failedAt && standardizedFileURL(*failedURL) == standardizedFileURL(*url) &&
        m_clock.nowSeconds() - *failedAt < kFailureMemoSeconds)
        co_return;

    // Later callers share the running fetch and leave the clean-up to the one that started it. The
    // local shared_ptr keeps the fetch alive during the wait.
    if (std::shared_ptr<AudioMetadataFetch> running = message.audioMetadataFetchTask()) {
        co_await running->wait();
        co_return;
    }

    // The number identifies this fetch: if it is 5 and another start makes it 6 during the wait,
    // the check at the end leaves the newer task in place.
    const quint64 generation = message.audioMetadataFetchGeneration() + 1;
    message.setAudioMetadataFetchGeneration(generation);
    message.setFailedAudioMetadataURL(std::nullopt);
    message.setFailedAudioMetadataAt(std::nullopt);
    auto fetch = std::make_shared<AudioMetadataFetch>();
    // Set before the loader starts, because QCoro tasks run at once up to their first suspension.
    message.setAudioMetadataFetchTask(fetch);
    // Runs on its own: it holds the note weakly and finishes the fetch
    // whatever happens to this caller.
    runLoader(note, *url, fetch);
    // If the loader ended without suspending, the fetch is already finished and this does not
    // wait.
    co_await fetch->wait();
    if (note && note->audioMetadataFetchGeneration() == generation)
        note->setAudioMetadataFetchTask(nullptr);
}

// The arguments are taken by value because this coroutine can outlive the frame that started it.
QCoro::Task<> AudioMetadataFetcher::runLoader(QPointer<Message> note, QUrl url,
                                              std::shared_ptr<AudioMetadataFetch> fetch) {
    try {
        if (note)
            co_await load(note, url, fetch);
    } catch (...) {
        logLine(u"AudioMetadata"_s, u"event=load-failed detail=%1"_s.arg(errorText(std::current_exception())));
    }
    // Reached after success, early return and exception alike; without it the waiters would stay
    // suspended.
    fetch->finish();
}

QCoro::Task<> AudioMetadataFetcher::load(QPointer<Message> note, QUrl url, std::shared_ptr<AudioMetadataFetch> fetch) {
    // Decoded because the file system needs the plain path: "%20" in the URL must become a space.
    const QString path = url.path(QUrl::FullyDecoded);
    logFetch(u"Attempting to load metadata for file: "_s + redactedPath(path, m_locations.homePath));
    if (!QFileInfo::exists(path)) {
        // The note can be used without a check here, as nothing has suspended since runLoader
        // tested it.
        recordFailure(*note, url);
        logFetch(u"Audio file does not exist at path: "_s + redactedPath(path, m_locations.homePath));
        co_return;
    }

    // A superseded load stops between readers; the store checks again.
    const auto superseded = [&note, &fetch] { return !note || fetch->isCancelled(); };

    std::exception_ptr error;
    double seconds = 0;
    try {
        seconds = co_await m_reader.containerDuration(path);
    } catch (...) {
        error = std::current_exception();
    }
    // Has to come before any use of the note, which may have gone during the read. A cancelled
    // load stops without storing a duration or a failure.
    if (superseded())
        co_return;
    if (error) {
        logFetch(u"Error loading AVAsset metadata: "_s + errorText(error));
    } else if (isValidDuration(seconds)) {
        logFetch(u"Successfully loaded duration via AVAsset: "_s + secondsText(seconds) + u"s"_s);
        storeDuration(*note, url, seconds);
        co_return;
    } else {
        logFetch(u"AVAsset returned invalid duration: "_s + secondsText(seconds));
    }

    // Cleared so that the first reader's error is not blamed on the second.
    error = nullptr;
    AudioDurationReader::AudioFileLength length;
    try {
        length = co_await m_reader.audioFileLength(path);
    } catch (...) {
        error = std::current_exception();
    }
    if (superseded())
        co_return;
    if (error) {
        logFetch(u"Error loading AVAudioFile metadata: "_s + errorText(error));
    } else if (length.frameCount < 0) {
        logFetch(u"Error - AVAudioFile returned negative length: "_s + QString::number(length.frameCount));
        co_return;
    } else {
        // 132300 frames at 44100 Hz give 3.0 seconds. A sample rate of 0 gives infinity or NaN,
        // which the check below rejects, and the player is tried next.
        seconds = static_cast<double>(length.frameCount) / length.sampleRate;
        if (isValidDuration(seconds)) {
            logFetch(u"Successfully loaded duration via AVAudioFile: "_s + secondsText(seconds) + u"s"_s);
            storeDuration(*note, url, seconds);
            co_return;
        }
        logFetch(u"AVAudioFile returned invalid duration: "_s + secondsText(seconds));
    }

    error = nullptr;
    try {
        seconds = co_await m_reader.playerDuration(path);
    } catch (...) {
        error = std::current_exception();
    }
    if (superseded())
        co_return;
    if (error) {
        logFetch(u"Error creating AVAudioPlayer: "_s + errorText(error));
    } else if (isValidDuration(seconds)) {
        logFetch(u"Successfully loaded duration via AVAudioPlayer: "_s + secondsText(seconds) + u"s"_s);
        storeDuration(*note, url, seconds);
        co_return;
    } else {
        logFetch(u"AVAudioPlayer returned invalid duration: "_s + secondsText(seconds));
    }

    // Reached when no reader gave a valid duration; the failure noted here holds off new attempts
    // for this file for a while.
    recordFailure(*note, url);
    logFetch(u"Audio metadata unavailable for: "_s + QFileInfo(path).fileName());
}

void AudioMetadataFetcher::storeDuration(Message& message, const QUrl& url, double seconds) {
    // The note may have been given another file during the read, and the old file's duration must
    // not be cached for it.
    const std::optional<QUrl> current = audioFileURL(message, m_locations);
    if (!current || standardizedFileURL(*current) != standardizedFileURL(url))
        return;
    message.setCachedAudioDuration(seconds);
    message.setFailedAudioMetadataURL(std::nullopt);
    message.setFailedAudioMetadataAt(std::nullopt);
}

void AudioMetadataFetcher::recordFailure(Message& message, const QUrl& url) {
    // URL and time are set together, because fetchAudioMetadata honours the failure only when both
    // are present.
    message.setFailedAudioMetadataURL(url);
    message.setFailedAudioMetadataAt(m_clock.nowSeconds());
}
