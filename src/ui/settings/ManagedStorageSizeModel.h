#pragma once

#include "state/ManagedAudioStorageCategory.h"
#include "core/Clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class BackgroundQueue;
class VirevidState;
struct ManagedStorageSnapshot;

// Bytes on disk per storage category of the audio the library keeps, for the
// storage section's category rows. The program makes one and both settings
// hosts share it, so sizes outlive the page. GUI thread; only the measuring
// runs on the background queue, over a snapshot copied here.
//
// What it uses, and nothing more:
// - the timer source, for the debounce of library changes;
// - the background queue, for the measuring passes (at most one at a time);
// - of the app-wide state, given per call and held weakly: `messagesChanged`,
//   `isRecording`/`isRecordingChanged`, `isTranscribing`/`isTranscribingChanged`
//   and `library().managedStorageSnapshot()`;
// - LibraryState's `managedStoragePaths` and `directorySize`, which read only
//   the snapshot and the disk.
class ManagedStorageSizeModel final : public QObject {
    Q_OBJECT
public:
    using Sizes = QHash<ManagedAudioStorageCategory, qint64>;

    // A burst of library changes costs one pass, this long after its last change.
    static constexpr std::chrono::milliseconds kLibraryChangeDebounce{1500};

    ManagedStorageSizeModel(TimerSource& timers, BackgroundQueue& measuring, QObject* parent = nullptr);
    ~ManagedStorageSizeModel() override;

    // The latest measured sizes: empty before the first pass has ended, then
    // every category.
    const Sizes& sizes() const { return m_sizes; }
    // 0 for a category not measured yet.
    qint64 size(ManagedAudioStorageCategory category) const { return m_sizes.value(category, 0); }
    // The size as the storage section shows it ("1.2 MB").
    QString sizeText(ManagedAudioStorageCategory category) const;

    // Category rows on screen; never below 0.
    qint64 visibleRows() const { return m_visibleRows; }
    // A category row came on screen: counts it, starts observing the
    // library and asks for a pass.
    void rowAppeared(VirevidState& state);
    void rowDisappeared();

    // Re-measures after library changes while a row is on screen. Only the
    // first call subscribes; later ones, with any state, do nothing.
    void startObserving(VirevidState& state);
    // A pass over the state's notes now, or, while one runs, one follow-up
    // pass after it over the newest state asked for.
    void refresh(VirevidState& state);
    // As refresh, but only while a row is on screen.
    void refreshIfVisible(VirevidState& state);

    // Every category's bytes: each listed file's size, each listed folder's
    // visible files below it, 0 for what is not there. Any thread; the
    // meeting sessions are walked on a thread of its own meanwhile.
    static Sizes measureSizes(const ManagedStorageSnapshot& snapshot);

Q_SIGNALS:
    // Only when a pass found sizes other than those shown.
    void sizesChanged();

private:
    void libraryChanged();
    void busyMayHaveChanged();
    // None when the queue dropped the pass unrun.
    void passEnded(std::optional<Sizes> measured);

    TimerSource& m_timers;
    BackgroundQueue& m_measuring;
    Sizes m_sizes;
    bool m_passRunning = false;
    // The state the follow-up pass measures; asked for while a pass ran.
    QPointer<VirevidState> m_pendingRefreshState;
    qint64 m_visibleRows = 0;
    // The library subscription, made once and kept.
    bool m_observing = false;
    QPointer<VirevidState> m_observedState;
    bool m_lastBusy = false;
    std::unique_ptr<TimerSource::Timer> m_debounce;
};
