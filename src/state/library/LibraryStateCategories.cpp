// The storage counts and summaries of the note list, and the bulk deletions
// into the Recycle Bin, whose save is awaited. GUI thread only, apart from
// the folder sizing.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Matches live notes to a storage category or a source filter, then counts them or hands them to
// the library for the Recycle Bin. Both bulk deletions refuse while recording or transcribing,
// gather their notes before anything is awaited, and meet in one awaited move that also resets a
// filter it has emptied. The storage summary joins two measures: notes counted in the list and
// bytes found in folders on disk.
bool isLiveNoteOf(const Message& note, MessageSourceType source) {
    return !note.isDeleted() && note.sourceType() == source;
}

} // namespace

QCoro::Task<bool> LibraryState::deleteMessagesInCategory(ManagedAudioStorageCategory category) {
    if (m_state.isRecording() || m_state.isTranscribing()) {
        logLine(u"Cannot delete messages while recording or transcribing");
        co_return false;
    }
    // Shared pointers keep the chosen notes alive while the save is awaited, even if the state's
    // own list changes meanwhile.
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        if (!note->isDeleted() && managedAudioStorageCategory(*note) == category)
            doomed.append(note);
    }
    QCoro::Task<bool> moving = moveToRecycleBinAwaited(std::move(doomed), managedAudioStorageCategoryFilter(category));
    co_return co_await std::move(moving);
}

QCoro::Task<bool> LibraryState::deleteMessagesForFilter(MessageFilterOption filter) {
    // A filter that stands for no single source deletes nothing and answers false.
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        co_return false;
    if (m_state.isRecording() || m_state.isTranscribing()) {
        logLine(u"Cannot delete messages while recording or transcribing");
        co_return false;
    }
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        if (isLiveNoteOf(*note, *source))
            doomed.append(note);
    }
    QCoro::Task<bool> moving = moveToRecycleBinAwaited(std::move(doomed), filter);
    co_return co_await std::move(moving);
}

// True means the move succeeded and the state still exists. A failed move, an exception and a
// state destroyed during the wait all answer false.
QCoro::Task<bool> LibraryState::moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes,
                                                        MessageFilterOption emptiedFilter) {
    // Turns null if the state is destroyed during the wait. After the co_await only this pointer
    // is used, not m_state or another member, because this object may be gone as well.
    QPointer<VirevidState> state(&m_state);
    bool moved = false;
    // Started unawaited by the storage page and the sidebar: nothing may escape.
    try {
        QCoro::Task<bool> moving = m_services.library.moveToRecycleBinAwaited(std::move(notes));
        moved = co_await std::move(moving);
    } catch (...) {
        logLine(u"Bulk deletion failed: "_s + errorLogValue(std::current_exception()));
    }
    if (!moved || !state)
        co_return false;
    // Judged on the list as the answer finds it: a note of the filter restored
    // or made while the save was awaited keeps the filter chosen.
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(emptiedFilter);
    const QList<std::shared_ptr<Message>>& listed = state->messages();
    // A user who switched to another filter during the wait keeps that choice.
    if (source && state->selectedFilter() == emptiedFilter &&
        std::none_of(listed.cbegin(), listed.cend(),
                     [&](const std::shared_ptr<Message>& note) { return isLiveNoteOf(*note, *source); }))
        state->setSelectedFilter(MessageFilterOption::all);
    co_return true;
}

// The count leaves out deleted notes, while the size covers whole folders, whichever notes their
// files belong to.
std::pair<qint64, QString> LibraryState::storageSummary(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return {0, u"0 B"_s};
    const qint64 count = std::count_if(m_state.messages().cbegin(), m_state.messages().cend(),
                                       [&](const std::shared_ptr<Message>& note) { return isLiveNoteOf(*note, *source); });
    // SI units step by 1000, with one decimal in the user's locale: 1,500,000 bytes reads "1.5 MB"
    // where the decimal sign is a point.
    return {count, QLocale().formattedDataSize(audioByteCount(*source), 1, QLocale::DataSizeSIFormat)};
}

// Adds the library's audio folder for the source to the matching subfolder of the default library;
// a folder that cannot be determined adds nothing.
qint64 LibraryState::audioByteCount(MessageSourceType source) {
    qint64 bytes = 0;
    if (const std::optional<QString> folder = m_services.library.audioDirectory(source))
        bytes += directorySize(*folder);
    if (const std::optional<QString> folder = defaultLibraryFolder())
        bytes += directorySize(*folder + u'/' + messageSourceTypeAudioSubfolder(source));
    return bytes;
}

// Creates the generic data folder if needed, but only builds the path of the library folder inside
// it, so the result may not exist yet.
std::optional<QString> LibraryState::defaultLibraryFolder() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder))
        return std::nullopt;
    return QDir::cleanPath(dataFolder + u"/Murmurscribe"_s);
}

bool LibraryState::moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    return m_services.library.moveToRecycleBin(notes);
}
