#include "state/import/AudioImportFlowSupport.h"

#include "core/FileOps.h"
#include "library/LibraryLifecycle.h"
#include "library/storage/media/MediaOwnership.h"
#include "library/media/AudioFileProbe.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/storage/markdown/TranscriptMarkdown.h"
#include "state/import/AudioImportFlowTexts.h"

#include <QFile>

#include <cmath>

namespace AudioImportFlowSupport {

QString originalFilenameOf(const QByteArray& path) {
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);
    return QFile::decodeName(name);
}

std::optional<QString> titleFromOriginalFilename(const QString& originalFilename) {
    const QString trimmed = originalFilename.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isOwnedImportedAudio(const QString& path, const LibraryLifecycle& library, FileOps& ops) {
    const std::optional<QStringList> roots = library.ownedMediaRoots(MessageSourceType::imported);
    return roots && !roots->isEmpty() && matchOwnedMediaFile(path, *roots, ops).has_value();
}

void removeOwnedImportedAudio(const QString& path, const LibraryLifecycle& library, FileOps& ops) {
    if (isOwnedImportedAudio(path, library, ops))
        ops.unlink(QFile::encodeName(path).constData());
}

std::optional<double> measuredAudioDuration(const QString& path, const AudioFileProbe& probe) {
    return secondsOf(probe.length(path));
}

std::optional<double> secondsOf(const std::optional<AudioFileLength>& length) {
    if (!length || !(length->sampleRate > 0))
        return std::nullopt;
    const double seconds = double(length->frameCount) / length->sampleRate;
    if (!std::isfinite(seconds) || !(seconds > 0))
        return std::nullopt;
    return seconds;
}

std::optional<QString> importEndedEarlyNotice(const Message& note) {
    const std::optional<AudioImportTransactionReceipt>& transaction = note.audioImportTransaction();
    if (!transaction || !audioImportStageIsSuccessfulTerminal(transaction->stage) || !transaction->ownedMedia)
        return std::nullopt;
    // Only a shortfall that the copy's own end explains reaches a successful
    // end: any other stops the run.
    const OwnedAudioImportReceipt& media = *transaction->ownedMedia;
    if (media.durationAssessment != AudioImportDurationAssessment::suspiciousShortfall ||
        !media.sourceDurationSeconds || !media.decodedDurationSeconds)
        return std::nullopt;
    const std::optional<QString> held = formatTranscriptDuration(*media.decodedDurationSeconds);
    const std::optional<QString> declared = formatTranscriptDuration(*media.sourceDurationSeconds);
    if (!held || !declared)
        return std::nullopt;
    return kImportEndedEarly.text().arg(*held, *declared);
}

} // namespace AudioImportFlowSupport
