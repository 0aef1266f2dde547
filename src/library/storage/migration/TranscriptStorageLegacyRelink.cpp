/*
 * Copies audio that notes still refer to inside an earlier edition's container into the library,
 * in two steps. The first goes through the notes and collects in a plan what the copying needs;
 * the second works from that plan alone, touches no note and returns the new path for each note id
 * it copied. Applying those paths to the notes is left to the caller.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/migration/ContainerMigrationError.h"
#include "library/storage/migration/LegacyMediaCopy.h"
#include "core/PathParts.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kContainerMarker = u"/Library/Containers/com.corvalune.Quietledger/";

// A URL's path, or the text itself when it does not read as a URL.
QString storedLocationPath(const QString& stored) {
    // Strict parsing rejects a plain path with a space in it, which is then used as it stands;
    // "/a/b" parses and gives "/a/b".
    const QUrl url(stored, QUrl::StrictMode);
    if (url.isValid())
        return url.path(QUrl::FullyDecoded);
    return stored;
}

} // namespace

std::optional<TranscriptStorage::LegacyAudioRelinkPlan>
TranscriptStorage::makeLegacyAudioRelinkPlan(const QList<std::shared_ptr<Message>>& messages) const {
    const std::optional<QString> library = baseDirectoryURL();
    const QString container = standardisedPath(m_environment.legacyContainerPath);
    // A library that itself lies in the container has nothing to move out of it.
    if (!library || isInsideLegacyContainerFolder(*library, container))
        return std::nullopt;

    LegacyAudioRelinkPlan plan;
    for (const std::shared_ptr<Message>& note : messages) {
        const std::optional<QString>& stored = note->audioFileURLString();
        // A cheap text test that spares most work; the marker may stand anywhere in the text, so
        // the path itself is checked against the container next.
        if (!stored || !stored->contains(kContainerMarker))
            continue;
        const QString path = storedLocationPath(*stored);
        if (path.isEmpty() || !isPathBelow(standardisedPath(path), container))
            continue;
        plan.items.append(LegacyAudioRelinkItem{
            .messageID = note->id(),
            .sourceType = note->sourceType(),
            .storedAudioURLString = *stored,
            .thumbnailFilename = isVideoSource(*note) ? note->videoThumbnailFilename() : std::nullopt,
        });
    }
    if (plan.items.isEmpty())
        return std::nullopt;
    plan.targetDir = standardisedPath(*library);
    plan.home = m_environment.homePath;
    plan.containerPath = container;
    plan.audioSubfolders = libraryAudioSubfolders();
    return plan;
}

QHash<QUuid, QString> TranscriptStorage::relinkLegacyAudio(const LegacyAudioRelinkPlan& plan, int limit,
                                                          FileOps& fileOps) {
    const QString audioRoot = plan.targetDir + u'/' + QStringView(audioFolder).toString();
    const LegacyMediaLocations locations{plan.home, plan.containerPath + u"/Data"_s};
    QHash<QUuid, QString> relinked;
    int attempted = 0;
    for (const LegacyAudioRelinkItem& item : plan.items) {
        // Failed copies count towards the limit, skipped items do not. With a limit of 2 and items
        // skipped, failed, copied and one more, the loop stops before the fourth.
        if (attempted >= limit)
            break;
        const QString path = resolveStoredMediaURL(item.storedAudioURLString, locations).path(QUrl::FullyDecoded);
        // Already moved, or the old location now maps to a file elsewhere.
        if (path.isEmpty() || !isPathBelow(standardisedPath(path), plan.containerPath) || !pathExists(path, fileOps))
            continue;
        ++attempted;
        std::optional<QString> thumbnail;
        if (item.thumbnailFilename && PathParts::isBareFileName(*item.thumbnailFilename)
            && QFileInfo(*item.thumbnailFilename).fileName() == *item.thumbnailFilename)
            thumbnail = QFileInfo(path).absolutePath() + u'/' + *item.thumbnailFilename;
        try {
            const QString copy = copyLegacyNoteMedia(path, thumbnail, item.sourceType, audioRoot, plan.audioSubfolders,
                                                     fileOps, plan.home);
            // If the plan lists a note twice, the first copy is kept.
            if (!relinked.contains(item.messageID))
                relinked.insert(item.messageID, copy);
        } catch (const ContainerMigrationError& error) {
            // The note's id stays out of the result, so the caller gets no new path for it, and
            // the loop goes on with the next item.
            logLine(u"TranscriptStorage: ⚠️ Audio still in the App Store container not copied ("_s
                    + storageErrorSummary(error.failure()) + u"); retried next launch"_s);
        }
    }
    if (attempted > 0)
        logLine(u"TranscriptStorage: relinked %1 of %2 audio file(s) still in the App Store container"_s
                    .arg(relinked.size())
                    .arg(attempted));
    return relinked;
}
