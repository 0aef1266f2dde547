#include "ui/settings/ManagedStorageSizeModel.h"

#include "state/BackgroundQueue.h"
#include "state/ManagedStorageSnapshot.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"

#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

namespace {

// What one category's listed paths hold: each folder's visible files, each
// file's size, nothing for what is gone or cannot be read. The lists are
// sorted, so a folder's entries come together: the folder is opened once
// and its entries are looked up by name, not by walking the whole path.
qint64 managedStorageBytesOf(const QStringList& paths) {
    qint64 total = 0;
    QString openFolder;
    int folderFd = -1;
    for (const QString& path : paths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        if (folder != openFolder) {
            if (folderFd >= 0)
                ::close(folderFd);
            openFolder = folder;
            folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat info;
        const int found = folderFd >= 0
                              ? ::fstatat(folderFd, QFile::encodeName(path.mid(slash + 1)).constData(), &info, 0)
                              : ::stat(QFile::encodeName(path).constData(), &info);
        if (found != 0)
            continue;
        total += S_ISDIR(info.st_mode) ? LibraryState::directorySize(path) : std::max<qint64>(info.st_size, 0);
    }
    if (folderFd >= 0)
        ::close(folderFd);
    return total;
}

} // namespace

ManagedStorageSizeModel::ManagedStorageSizeModel(TimerSource& timers, BackgroundQueue& measuring, QObject* parent)
    : QObject(parent), m_timers(timers), m_measuring(measuring) {}

ManagedStorageSizeModel::~ManagedStorageSizeModel() = default;

QString ManagedStorageSizeModel::sizeText(ManagedAudioStorageCategory category) const {
    return QLocale().formattedDataSize(size(category), 1, QLocale::DataSizeSIFormat);
}

void ManagedStorageSizeModel::rowAppeared(VirevidState& state) {
    ++m_visibleRows;
    startObserving(state);
    refresh(state);
}

void ManagedStorageSizeModel::rowDisappeared() {
    m_visibleRows = std::max<qint64>(m_visibleRows - 1, 0);
}

void ManagedStorageSizeModel::startObserving(VirevidState& state) {
    if (m_observing)
        return;
    m_observing = true;
    m_observedState = &state;
    // The list and the busy state at subscription are no changes: only what
    // follows counts.
    m_lastBusy = state.isRecording() || state.isTranscribing();
    connect(&state, &VirevidState::messagesChanged, this, &ManagedStorageSizeModel::libraryChanged);
    connect(&state, &VirevidState::isRecordingChanged, this, &ManagedStorageSizeModel::busyMayHaveChanged);
    connect(&state, &VirevidState::isTranscribingChanged, this, &ManagedStorageSizeModel::busyMayHaveChanged);
}

// A recording or transcription that ends leaves its files final: one change
// once neither runs any more.
void ManagedStorageSizeModel::busyMayHaveChanged() {
    const VirevidState* state = m_observedState.data();
    if (!state)
        return;
    const bool busy = state->isRecording() || state->isTranscribing();
    if (busy == m_lastBusy)
        return;
    m_lastBusy = busy;
    if (!busy)
        libraryChanged();
}

void ManagedStorageSizeModel::libraryChanged() {
    // Replacing the handle cancels the wait of the change before.
    m_debounce = m_timers.singleShot(kLibraryChangeDebounce, this, [this] {
        if (VirevidState* state = m_observedState.data())
            refreshIfVisible(*state);
    });
}

void ManagedStorageSizeModel::refreshIfVisible(VirevidState& state) {
    if (m_visibleRows < 1)
        return;
    refresh(state);
}

void ManagedStorageSizeModel::refresh(VirevidState& state) {
    if (m_passRunning) {
        // The follow-up takes its snapshot when it starts, so only the state
        // to take it from is kept.
        m_pendingRefreshState = &state;
        return;
    }
    m_passRunning = true;
    // Copied here: the notes change on this thread while the pass measures.
    ManagedStorageSnapshot snapshot = state.library().managedStorageSnapshot();
    // The result comes back through a watcher of this thread, which goes with
    // this object: a pass that ends after it is dropped.
    auto promise = std::make_shared<QPromise<Sizes>>();
    auto* watcher = new QFutureWatcher<Sizes>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QFuture<Sizes> future = watcher->future();
        passEnded(future.resultCount() > 0 ? std::optional<Sizes>(future.result()) : std::nullopt);
    });
    watcher->setFuture(promise->future());
    m_measuring.submit([promise, snapshot = std::move(snapshot)] {
        promise->start();
        promise->addResult(measureSizes(snapshot));
        promise->finish();
    });
}

void ManagedStorageSizeModel::passEnded(std::optional<Sizes> measured) {
    m_passRunning = false;
    // An equal result redraws nothing. A pass the queue dropped unrun has
    // no result and changes nothing either.
    if (measured && *measured != m_sizes) {
        m_sizes = std::move(*measured);
        Q_EMIT sizesChanged();
    }
    if (VirevidState* pending = m_pendingRefreshState.data()) {
        m_pendingRefreshState.clear();
        refresh(*pending);
    }
}

ManagedStorageSizeModel::Sizes ManagedStorageSizeModel::measureSizes(const ManagedStorageSnapshot& snapshot) {
    // Meeting sessions are walked whole while the other notes are resolved
    // one by one: the two run side by side. Each note yields paths of its own
    // category only, so the halves list what the whole would.
    ManagedStorageSnapshot meetings = snapshot;
    ManagedStorageSnapshot others = snapshot;
    const auto isMeeting = [](const ManagedStorageSnapshot::Item& item) {
        return item.category == ManagedAudioStorageCategory::meeting;
    };
    meetings.items.removeIf([&](const ManagedStorageSnapshot::Item& item) { return !isMeeting(item); });
    others.items.removeIf(isMeeting);
    std::future<qint64> meetingBytes = std::async(std::launch::async, [&meetings] {
        return managedStorageBytesOf(LibraryState::managedStoragePaths(meetings).value(ManagedAudioStorageCategory::meeting));
    });
    Sizes measured;
    const QHash<ManagedAudioStorageCategory, QStringList> paths = LibraryState::managedStoragePaths(others);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        if (it.key() != ManagedAudioStorageCategory::meeting)
            measured.insert(it.key(), managedStorageBytesOf(it.value()));
    }
    measured.insert(ManagedAudioStorageCategory::meeting, meetingBytes.get());
    return measured;
}
