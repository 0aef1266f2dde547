// The storage counts and summaries of the note list, and the bulk deletions
// into the Recycle Bin. GUI thread only, apart from the folder sizing.
#include "state/library/LibraryState.h"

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

void LibraryState::deleteMessagesInCategory(ManagedAudioStorageCategory category) {
    if (m_state.isRecording() || m_state.isTranscribing()) {
        logLine(u"Cannot delete messages while recording or transcribing");
        return;
    }
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        if (!note->isDeleted() && managedAudioStorageCategory(*note) == category)
            doomed.append(note);
    }
    if (!moveToRecycleBin(doomed))
        return;
    bool emptied = false;
    switch (category) {
    case ManagedAudioStorageCategory::recorded:
        emptied = m_state.selectedFilter() == MessageFilterOption::recorded;
        break;
    case ManagedAudioStorageCategory::meeting:
        emptied = m_state.selectedFilter() == MessageFilterOption::meeting;
        break;
    case ManagedAudioStorageCategory::importedAudio:
    case ManagedAudioStorageCategory::videoExtractedAudio:
        emptied = m_state.selectedFilter() == MessageFilterOption::imported &&
                  std::none_of(m_state.messages().cbegin(), m_state.messages().cend(), [](const std::shared_ptr<Message>& note) {
                      return isLiveNoteOf(*note, MessageSourceType::imported);
                  });
        break;
    }
    if (emptied)
        m_state.setSelectedFilter(MessageFilterOption::all);
}

void LibraryState::deleteMessagesForFilter(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return;
    if (m_state.isRecording() || m_state.isTranscribing()) {
        logLine(u"Cannot delete messages while recording or transcribing");
        return;
    }
    QList<std::shared_ptr<Message>> doomed;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        if (isLiveNoteOf(*note, *source))
            doomed.append(note);
    }
    if (!moveToRecycleBin(doomed))
        return;
    if (m_state.selectedFilter() == filter)
        m_state.setSelectedFilter(MessageFilterOption::all);
}

std::pair<qint64, QString> LibraryState::storageSummary(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return {0, u"0 B"_s};
    const qint64 count = std::count_if(m_state.messages().cbegin(), m_state.messages().cend(),
                                       [&](const std::shared_ptr<Message>& note) { return isLiveNoteOf(*note, *source); });
    return {count, QLocale().formattedDataSize(audioByteCount(*source), 1, QLocale::DataSizeSIFormat)};
}

qint64 LibraryState::audioByteCount(MessageSourceType source) {
    qint64 bytes = 0;
    if (const std::optional<QString> folder = m_services.library.audioDirectory(source))
        bytes += directorySize(*folder);
    if (const std::optional<QString> folder = defaultLibraryFolder())
        bytes += directorySize(*folder + u'/' + messageSourceTypeAudioSubfolder(source));
    return bytes;
}

std::optional<QString> LibraryState::defaultLibraryFolder() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder))
        return std::nullopt;
    return QDir::cleanPath(dataFolder + u"/Murmurscribe"_s);
}

bool LibraryState::moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    return m_services.library.moveToRecycleBin(notes);
}
