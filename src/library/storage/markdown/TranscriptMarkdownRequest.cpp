/*
 * Turns a finished note into a Markdown file beside its audio. forNote copies the needed values
 * out of the note, and the write then works from that copy and the storage object alone. The audio
 * path must first pass ownedAudioFile; the resolved path it returns, not the one in the request,
 * decides the folder and name of the new file. Each refusal or failed durable write comes back as
 * false.
 */
#include "library/storage/markdown/TranscriptMarkdownRequest.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/markdown/TranscriptMarkdown.h"
#include "library/storage/media/MediaOwnership.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString folderOf(const QString& path) {
    // Covers both a path without a slash (-1) and an entry directly under the root (0); either
    // gives "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

// The audio file's name with its extension replaced by "md", as the note's
// own media are named for their deletion.
QString markdownNameFor(const QString& audioPath) {
    const QFileInfo info(audioPath);
    // Only the last extension goes: "take.1.wav" becomes "take.1.md". Without a suffix the whole
    // name is kept, so "take" becomes "take.md".
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return stem + u".md"_s;
}

// The audio file resolved, when it lies directly in a media folder of the
// library for the note's source, or for a meeting note in a session folder
// directly inside a meeting media folder.
std::optional<QString> ownedAudioFile(const TranscriptStorage& storage, const QString& audioPath,
                                      MessageSourceType source) {
    if (source != MessageSourceType::meeting) {
        // ownedMediaFile has no answer for meeting notes, whose files lie one level deeper, hence
        // the separate check below.
        const std::optional<OwnedMediaFile> owned = storage.ownedMediaFile(audioPath, source);
        return owned ? std::optional<QString>(owned->url) : std::nullopt;
    }
    const std::optional<QString> resolved = resolvedMediaPath(audioPath, storage.environment().fileOps);
    if (!resolved)
        return std::nullopt;
    const QString sessionFolder = folderOf(*resolved);
    const QStringList roots = storage.meetingMediaRoots();
    // With a root R, R/session/a.wav passes, while R/a.wav and R/session/sub/a.wav do not. The
    // first test still refuses a file directly in one root when that root lies inside another.
    if (roots.contains(sessionFolder) || !roots.contains(folderOf(sessionFolder)))
        return std::nullopt;
    return resolved;
}

} // namespace

TranscriptMarkdownRequest TranscriptMarkdownRequest::forNote(const Message& note, const QString& transcript,
                                                             const std::optional<QString>& timestampedText) {
    TranscriptMarkdownRequest request;
    if (const std::optional<QUrl> audio = audioFileURL(note)) {
        // An empty path counts as no audio, which later makes the write return false.
        const QString path = mediaPathOf(*audio);
        if (!path.isEmpty())
            request.audioPath = path;
    }
    request.sourceType = note.sourceType();
    request.createdAt = note.createdAt();
    request.audioDuration = note.cachedAudioDuration();
    request.transcript = transcript;
    request.timestampedText = timestampedText;
    return request;
}

bool writeTranscriptMarkdown(TranscriptStorage& storage, const TranscriptMarkdownRequest& request) {
    if (!storage.isEnabled() || !request.audioPath)
        return false;
    // Links are resolved from here on, so the transcript lands beside the real audio file rather
    // than beside a link to it.
    const std::optional<QString> audio = ownedAudioFile(storage, *request.audioPath, request.sourceType);
    if (!audio) {
        logLine(u"TranscriptStorage: not writing the Markdown transcript: the audio file is not in the library"_s);
        return false;
    }
    const QString audioName = QFileInfo(*audio).fileName();
    const QString path = folderOf(*audio) + u'/' + markdownNameFor(*audio);
    // An audio file that already ends in ".md" is never replaced by its transcript.
    if (path == *audio)
        return false;
    // A creation time that is NaN or infinite would not survive the rounding to an integer, so it
    // falls back to 0, the start of 1970. A finite one goes from seconds to milliseconds: 1.5
    // becomes 1500.
    const double createdAt = std::isfinite(request.createdAt) ? request.createdAt : 0;
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(qRound64(createdAt * 1000.0));
    const QString text = transcriptMarkdown(request.transcript, request.timestampedText, request.sourceType, audioName,
                                            request.audioDuration, created);
    try {
        // Only DurableWriteError is turned into false here; any other exception reaches the
        // caller.
        writeFileAtomically(path, text.toUtf8(), storage.environment().fileOps);
    } catch (const DurableWriteError& error) {
        logLine(u"TranscriptStorage error: "_s + error.logDetail());
        return false;
    }
    return true;
}

bool writeTranscriptMarkdown(TranscriptStorage& storage, const Message& note, const QString& transcript,
                             const std::optional<QString>& timestampedText) {
    return writeTranscriptMarkdown(storage, TranscriptMarkdownRequest::forNote(note, transcript, timestampedText));
}
