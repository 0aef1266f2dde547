// The note list's caches (the filtered list, the counts per filter, the
// visible ids). GUI thread only.
#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"

#include "core/Log.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

bool VirevidState::hasActiveMessage(const QUuid& id) const {
    return liveMessageWithID(m_messages, id) != nullptr;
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

namespace {

bool newerFirst(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
    return a->createdAt() > b->createdAt();
}

bool olderFirst(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
    return a->createdAt() < b->createdAt();
}

// Orders exactly as a stable sort newest first does, which a list of a few
// hundred thousand notes feels at its hand-over and at every refresh after it.
// Nearly all of the list is one ordered run: a library this program grew is
// stored as it grew, oldest first, and one read newest first stays so. The
// notes made since it was read follow it, mostly the newest (a meeting's note
// carries its start). The longer of the two runs at the front is taken as it
// is, or reversed with each stretch of notes made at the same time turned
// back so that they keep their order; the rest is sorted and merged in, the
// run's notes first among equals, as they came first.
void sortNewestFirst(QList<std::shared_ptr<Message>>& kept) {
    const auto newestFirstEnd = std::is_sorted_until(kept.cbegin(), kept.cend(), newerFirst);
    if (newestFirstEnd == kept.cend())
        return;
    const auto oldestFirstEnd = std::is_sorted_until(kept.cbegin(), kept.cend(), olderFirst);
    qsizetype run = newestFirstEnd - kept.cbegin();
    if (oldestFirstEnd - kept.cbegin() > run) {
        run = oldestFirstEnd - kept.cbegin();
        const auto runEnd = kept.begin() + run;
        std::reverse(kept.begin(), runEnd);
        for (auto same = kept.begin(); same != runEnd;) {
            const auto sameEnd = std::find_if(same + 1, runEnd, [&same](const std::shared_ptr<Message>& note) {
                return note->createdAt() != (*same)->createdAt();
            });
            std::reverse(same, sameEnd);
            same = sameEnd;
        }
    }
    const auto middle = kept.begin() + run;
    std::stable_sort(middle, kept.end(), newerFirst);
    std::inplace_merge(kept.begin(), middle, kept.end(), newerFirst);
}

// Whether the selected filter's list shows the note: not deleted, and of
// the filter's source when it names one.
bool listedUnderFilter(const Message& note, std::optional<MessageSourceType> source) {
    return !note.isDeleted() && (!source || note.sourceType() == *source);
}

} // namespace

const QList<std::shared_ptr<Message>>& VirevidState::filteredMessages() {
    if (filteredMessagesCache)
        return *filteredMessagesCache;
    ++filteredMessagesComputationCount;
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(m_selectedFilter);
    QList<std::shared_ptr<Message>> kept;
    kept.reserve(m_messages.size());
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
        if (listedUnderFilter(*note, source))
            kept.append(note);
    }
    sortNewestFirst(kept);
    filteredMessagesCache = std::move(kept);
    return *filteredMessagesCache;
}

void VirevidState::refreshMessageIndexCaches() {
    ++messageIndexCacheRebuildCount;
    // The selected filter's list comes out of the same pass: every listener
    // of the refresh reads it at once, and a second pass over a few hundred
    // thousand notes is felt where the window hands the list over.
    ++filteredMessagesComputationCount;
    const std::optional<MessageSourceType> selectedSource = messageFilterOptionSourceType(m_selectedFilter);
    // While every note so far is kept, the selected list is the library's
    // own (shared, not copied); the first note left out starts the copy.
    QList<std::shared_ptr<Message>> kept;
    bool keepsEveryNote = true;
    std::vector<qint64> perSource(allMessageSourceTypes().size(), 0);
    QList<QUuid> activeIDs;
    activeIDs.reserve(m_messages.size());
    for (qsizetype at = 0; at < m_messages.size(); ++at) {
        const std::shared_ptr<Message>& note = m_messages[at];
        if (!note->isDeleted()) {
            activeIDs.append(note->id());
            ++perSource[static_cast<std::size_t>(note->sourceType())];
        }
        const bool keep = listedUnderFilter(*note, selectedSource);
        if (keepsEveryNote && keep)
            continue;
        if (keepsEveryNote) {
            keepsEveryNote = false;
            kept.reserve(m_messages.size());
            kept.append(m_messages.constBegin(), m_messages.constBegin() + at);
        }
        if (keep)
            kept.append(note);
    }
    if (keepsEveryNote)
        kept = m_messages;
    sortNewestFirst(kept);
    filteredMessagesCache = std::move(kept);
    QHash<MessageFilterOption, qint64> counts;
    for (const MessageFilterOption option : allMessageFilterOptions()) {
        const std::optional<MessageSourceType> source = messageFilterOptionSourceType(option);
        counts.insert(option, source ? perSource[static_cast<std::size_t>(*source)] : activeIDs.size());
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
