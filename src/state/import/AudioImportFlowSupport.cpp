#include "state/import/AudioImportFlowSupport.h"

#include "core/FileOps.h"
#include "library/LibraryLifecycle.h"
#include "library/storage/media/MediaOwnership.h"
#include "library/media/AudioFileProbe.h"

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
    const std::optional<AudioFileLength> length = probe.length(path);
    if (!length || !(length->sampleRate > 0))
        return std::nullopt;
    const double seconds = double(length->frameCount) / length->sampleRate;
    if (!std::isfinite(seconds) || !(seconds > 0))
        return std::nullopt;
    return seconds;
}

} // namespace AudioImportFlowSupport
