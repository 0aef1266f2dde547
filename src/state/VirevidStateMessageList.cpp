// The note list's caches (the filtered list, the counts per filter, the
// visible ids), the storage counts and summaries, and the bulk deletions
// into the Recycle Bin. GUI thread only, apart from the folder sizing.
#include "state/VirevidState.h"

#include "core/Log.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isLiveNoteOf(const Message& note, MessageSourceType source) {
    return !note.isDeleted() && note.sourceType() == source;
}

} // namespace

bool VirevidState::hasActiveMessage(const QUuid& id) const {
    return std::any_of(m_messages.cbegin(), m_messages.cend(), [&id](const std::shared_ptr<Message>& note) {
        return note->id() == id && !note->isDeleted();
    });
}

void VirevidState::setSelectedFilter(MessageFilterOption filter) {
    if (filter == m_selectedFilter)
        return;
    // Dropped before the change is published, so whoever reacts to it reads
    // the new filter's notes rather than the old ones.
    filteredMessagesCache.reset();
    m_selectedFilter = filter;
    Q_EMIT selectedFilterChanged();
}

const QList<std::shared_ptr<Message>>& VirevidState::filteredMessages() {
    if (filteredMessagesCache)
        return *filteredMessagesCache;
    ++filteredMessagesComputationCount;
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(m_selectedFilter);
    QList<std::shared_ptr<Message>> kept;
    kept.reserve(m_messages.size());
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
        if (!note->isDeleted() && (!source || note->sourceType() == *source))
            kept.append(note);
    }
    const auto newerFirst = [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
        return a->createdAt() > b->createdAt();
    };
    // The library is kept newest first, so the sort, which a list of a few
    // hundred thousand notes feels at its hand-over, is seldom needed.
    if (!std::is_sorted(kept.begin(), kept.end(), newerFirst))
        std::stable_sort(kept.begin(), kept.end(), newerFirst);
    filteredMessagesCache = std::move(kept);
    return *filteredMessagesCache;
}

void VirevidState::refreshMessageIndexCaches() {
    ++messageIndexCacheRebuildCount;
    filteredMessagesCache.reset();
    QHash<MessageSourceType, qint64> perSource;
    QList<QUuid> activeIDs;
    activeIDs.reserve(m_messages.size());
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
        if (note->isDeleted())
            continue;
        activeIDs.append(note->id());
        ++perSource[note->sourceType()];
    }
    QHash<MessageFilterOption, qint64> counts;
    for (const MessageFilterOption option : allMessageFilterOptions()) {
        const std::optional<MessageSourceType> source = messageFilterOptionSourceType(option);
        counts.insert(option, source ? perSource.value(*source) : activeIDs.size());
    }
    cachedMessageCounts = counts;
    if (activeIDs != activeMessageIDsSnapshot) {
        activeMessageIDsSnapshot = activeIDs;
        ++activeMessageIDsRevision;
    }
    Q_EMIT messageIndexCachesRefreshed();
}

qint64 VirevidState::messageCount(ManagedAudioStorageCategory category) const {
    switch (category) {
    case ManagedAudioStorageCategory::recorded:
        return cachedMessageCounts.value(MessageFilterOption::recorded);
    case ManagedAudioStorageCategory::meeting:
        return cachedMessageCounts.value(MessageFilterOption::meeting);
    case ManagedAudioStorageCategory::importedAudio:
    case ManagedAudioStorageCategory::videoExtractedAudio:
        break;
    }
    // The counts do not tell audio from video imports; only walk when there
    // are imports at all.
    if (cachedMessageCounts.value(MessageFilterOption::imported) <= 0)
        return 0;
    return std::count_if(m_messages.cbegin(), m_messages.cend(), [category](const std::shared_ptr<Message>& note) {
        return !note->isDeleted() && managedAudioStorageCategory(*note) == category;
    });
}

void VirevidState::deleteMessagesInCategory(ManagedAudioStorageCategory category) {
    if (m_isRecording || m_isTranscribing) {
        logLine(u"Cannot delete messages while recording or transcribing");
        return;
    }
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
        if (!note->isDeleted() && managedAudioStorageCategory(*note) == category)
            doomed.append(note);
    }
    if (!moveToRecycleBin(doomed))
        return;
    bool emptied = false;
    switch (category) {
    case ManagedAudioStorageCategory::recorded:
        emptied = m_selectedFilter == MessageFilterOption::recorded;
        break;
    case ManagedAudioStorageCategory::meeting:
        emptied = m_selectedFilter == MessageFilterOption::meeting;
        break;
    case ManagedAudioStorageCategory::importedAudio:
    case ManagedAudioStorageCategory::videoExtractedAudio:
        emptied = m_selectedFilter == MessageFilterOption::imported &&
                  std::none_of(m_messages.cbegin(), m_messages.cend(), [](const std::shared_ptr<Message>& note) {
                      return isLiveNoteOf(*note, MessageSourceType::imported);
                  });
        break;
    }
    if (emptied)
        setSelectedFilter(MessageFilterOption::all);
}

void VirevidState::deleteMessagesForFilter(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return;
    if (m_isRecording || m_isTranscribing) {
        logLine(u"Cannot delete messages while recording or transcribing");
        return;
    }
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
        if (isLiveNoteOf(*note, *source))
            doomed.append(note);
    }
    if (!moveToRecycleBin(doomed))
        return;
    if (m_selectedFilter == filter)
        setSelectedFilter(MessageFilterOption::all);
}

std::pair<qint64, QString> VirevidState::storageSummary(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return {0, u"0 B"_s};
    const qint64 count = std::count_if(m_messages.cbegin(), m_messages.cend(),
                                       [&](const std::shared_ptr<Message>& note) { return isLiveNoteOf(*note, *source); });
    return {count, QLocale().formattedDataSize(audioByteCount(*source), 1, QLocale::DataSizeSIFormat)};
}

qint64 VirevidState::audioByteCount(MessageSourceType source) {
    qint64 bytes = 0;
    if (const std::optional<QString> folder = m_services.library.audioDirectory(source))
        bytes += directorySize(*folder);
    if (const std::optional<QString> folder = defaultLibraryFolder())
        bytes += directorySize(*folder + u'/' + messageSourceTypeAudioSubfolder(source));
    return bytes;
}

std::optional<QString> VirevidState::defaultLibraryFolder() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder))
        return std::nullopt;
    return QDir::cleanPath(dataFolder + u"/Murmurscribe"_s);
}

bool VirevidState::moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    return m_services.library.moveToRecycleBin(notes);
}
