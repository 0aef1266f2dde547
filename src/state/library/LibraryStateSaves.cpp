// The app-wide state's save entry points of the note index: the blocking
// save, the background save, the coalesced save with its forced flush, and
// the save at quit. GUI thread only.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

#include "core/Clock.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"

#include <QPointer>
#include <QSet>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPersistenceTag = u"MessagePersistence"_s;
const QString kPendingSaveKey = u"pendingSave"_s;

// Display projections of notes that left the list would never be read again.
// Only the cached notes are looked for in the list: a set of every listed id
// cost a large library tens of milliseconds on the GUI thread after every save.
void pruneProjectionCache(VirevidState& state) {
    ProjectionCache& cache = state.library().projectionCache;
    if (cache.store.isEmpty())
        return;
    QSet<QUuid> listed;
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (cache.store.contains(note->id()))
            listed.insert(note->id());
    }
    cache.prune(listed);
}

void registerPendingSaveFlush(VirevidState& state) {
    QPointer<VirevidState> self(&state);
    InFlightEditFlusher::shared().registerFlush(kPendingSaveKey, [self] {
        if (self)
            self->library().flushCoalescedSave();
    });
}

// Nobody awaits this task, so nothing may escape it.
QCoro::Task<> runCoalescedSave(QPointer<VirevidState> self, qint64 mutations) {
    if (!self)
        co_return;
    bool succeeded = false;
    try {
        succeeded = co_await self->library().saveMessagesInBackground();
    } catch (const std::exception& error) {
        logLine(kPersistenceTag, u"event=coalesced-flush-error detail=%1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kPersistenceTag, u"event=coalesced-flush-error"_s);
    }
    if (!self)
        co_return;
    self->library().scheduledSaveInFlightCount = std::max<qint64>(self->library().scheduledSaveInFlightCount - 1, 0);
    self->library().pendingSaveNeedsRetry = !succeeded;
    logLine(kPersistenceTag,
            u"event=coalesced-flush mutations=%1 succeeded=%2"_s.arg(mutations).arg(boolText(succeeded)));
    // After a failure the entry stays, so the next flush of the registry saves again.
    if (succeeded && !self->library().pendingSaveWork && self->library().scheduledSaveInFlightCount == 0)
        InFlightEditFlusher::shared().remove(kPendingSaveKey);
}

} // namespace

bool LibraryState::saveMessages() {
    const bool freshSnapshots = std::exchange(nextSaveUsesFreshSnapshots, false);
    const bool saved = m_services.messageIndex.saveMessages(m_state.messages(), freshSnapshots);
    if (saved)
        pruneProjectionCache(m_state);
    return saved;
}

QCoro::Task<bool> LibraryState::saveMessagesInBackground() {
    QPointer<VirevidState> self(&m_state);
    const bool saved = co_await m_services.messageIndex.saveMessagesWithoutBlockingMainActor(m_state.messages());
    // The list may have changed while the queue wrote; prune against the list of now.
    if (saved && self)
        pruneProjectionCache(*self);
    co_return saved;
}

void LibraryState::scheduleCoalescedSave(double seconds) {
    const double now = m_services.clock.monotonicSeconds();
    if (!pendingSaveWindowStartedAt)
        pendingSaveWindowStartedAt = now;
    ++pendingSaveMutationCount;
    const quint64 generation = ++pendingSaveGeneration;
    pendingSaveWork.reset();

    const double delay = coalescedSaveDelay(now, *pendingSaveWindowStartedAt, seconds);
    const std::chrono::milliseconds delayMs(std::llround(delay * 1000.0));

    QPointer<VirevidState> self(&m_state);
    pendingSaveWork = m_services.timers.singleShot(delayMs, &m_state, [self, generation] {
        if (self)
            self->library().fireCoalescedSave(generation);
    });
    registerPendingSaveFlush(m_state);
}

void LibraryState::fireCoalescedSave(quint64 generation) {
    if (generation != pendingSaveGeneration)
        return;
    const qint64 mutations = pendingSaveMutationCount;
    if (mutations < 1)
        return;
    // Runs inside the work item's own timer; the timer source allows dropping it here.
    pendingSaveWork.reset();
    pendingSaveWindowStartedAt.reset();
    pendingSaveMutationCount = 0;
    ++scheduledSaveInFlightCount;
    runCoalescedSave(QPointer<VirevidState>(&m_state), mutations);
}

void LibraryState::flushCoalescedSave() {
    if (pendingSaveWork)
        pendingSaveWork.reset();
    else if (scheduledSaveInFlightCount < 1 && !pendingSaveNeedsRetry)
        return;
    // A work item that already left the queue now sees a newer generation.
    ++pendingSaveGeneration;
    pendingSaveWindowStartedAt.reset();
    const qint64 mutations = std::exchange(pendingSaveMutationCount, 0);

    nextSaveUsesFreshSnapshots = true;
    const bool succeeded = saveMessages();
    nextSaveUsesFreshSnapshots = false;
    pendingSaveNeedsRetry = !succeeded;
    logLine(kPersistenceTag,
            u"event=forced-coalesced-flush mutations=%1 succeeded=%2"_s.arg(mutations).arg(boolText(succeeded)));
    if (succeeded && scheduledSaveInFlightCount == 0)
        InFlightEditFlusher::shared().remove(kPendingSaveKey);
}

TerminationFlushOutcome LibraryState::terminationFlush(const std::function<bool()>& saveOverride) {
    // An index that was never loaded must not be overwritten by an empty list.
    if (!hasLoadedMessageIndex) {
        logLine(kPersistenceTag, u"event=termination-flush skipped reason=index_not_loaded"_s);
        return TerminationFlushOutcome::skipped;
    }
    flushCoalescedSave();
    // Encoding and comparing a large index costs seconds the quit does not
    // have; when the file already holds every note as it is, nothing needs
    // to be written.
    if (!saveOverride && m_services.messageIndex.indexHoldsMessages(m_state.messages())) {
        logLine(kPersistenceTag, u"event=termination-flush skipped reason=unchanged"_s);
        m_services.diagnostics.printPersistenceSummary(u"termination"_s);
        LogSink::flush();
        return TerminationFlushOutcome::succeeded;
    }
    bool succeeded = false;
    if (saveOverride) {
        succeeded = saveOverride();
    } else {
        // The folder is left to other programs (a backup, another
        // computer's copy): its index whole in its file, no journal beside.
        succeeded = m_services.messageIndex.saveWholeIndex(m_state.messages());
        if (succeeded)
            pruneProjectionCache(m_state);
    }
    logLine(kPersistenceTag, u"event=termination-flush succeeded=%1"_s.arg(boolText(succeeded)));
    m_services.diagnostics.printPersistenceSummary(u"termination"_s);
    LogSink::flush();
    return succeeded ? TerminationFlushOutcome::succeeded : TerminationFlushOutcome::failed;
}
