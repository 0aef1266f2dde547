/*
 * Gathers timings and counts of loads and saves and writes them as log lines and as a summary. A
 * save is reported in steps: recordSnapshot() and recordSaveComponents() leave their values in the
 * shared state, and recordSave() consumes them, adds them to the totals and logs one line. A load
 * runs from beginLoad() through recordLoadRead() and recordLoadPhase() to finishLoad(), which
 * moves it from the pending slot to the list of finished loads. One mutex guards all of this
 * state, and log calls are made after it is released.
 */
#include "diagnostics/PersistenceBenchmark.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "diagnostics/FixedDecimal.h"

#include <QStringBuilder>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kPersistenceBenchmarkTag = u"PersistenceBench";

// Does not own the object; null means that shared() uses its fallback.
std::atomic<PersistenceBenchmark*> g_shared{nullptr};

QString ms(double value) {
    return formatTenths(value);
}

// Serves both the log line of finishLoad() and the summary, so the two show a load in the same
// form.
QString loadText(const PersistenceBenchmark::LoadRecord& load) {
    QStringList sweeps;
    sweeps.reserve(load.sweeps.size());
    for (const PersistenceBenchmark::Sweep& sweep : load.sweeps)
        sweeps.append(QString(sweep.name % u'=' % ms(sweep.ms)));
    return QString(u"load="_s % load.label % u" rows="_s % QString::number(load.rowCount) % u" bytes="_s
           % QString::number(load.bytes) % u" read_ms="_s % ms(load.readMs) % u" decode_ms="_s % ms(load.decodeMs)
           % u" quarantined_rows="_s % QString::number(load.quarantinedRows) % u" total_ms="_s % ms(load.totalMs)
           % u" sweeps_ms=["_s % sweeps.join(u',') % u']');
}

}  // namespace

// The uptime in the summary counts from this moment, so it is the age of the object.
PersistenceBenchmark::PersistenceBenchmark(const Clock& clock, bool optimizationsEnabled)
    : m_clock(clock), m_optimizationsEnabled(optimizationsEnabled) {
    m_state.processStart = m_clock.nowSeconds();
}

// Kept for the next recordSave() that is given no snapshot values of its own. A second call before
// that replaces the first.
void PersistenceBenchmark::recordSnapshot(double snapshotMs, qint64 rows) {
    const std::lock_guard lock(m_lock);
    m_state.lastSnapshotMs = snapshotMs;
    m_state.lastSnapshotRows = rows;
}

// Has to come before the recordSave() it belongs to, since that call takes the stored value and
// clears it.
void PersistenceBenchmark::recordSaveComponents(const SaveComponents& components) {
    const std::lock_guard lock(m_lock);
    m_state.lastSave = components;
}

// Picks up what the earlier steps stored, updates the totals under the lock and copies what the
// log line needs into locals, so the line can be built and written without the lock.
void PersistenceBenchmark::recordSave(const QString& label, bool blocking, bool succeeded,
                                      std::optional<double> snapshotMs, std::optional<qint64> rows, double wallMs,
                                      std::optional<qint64> cachedRows) {
    SaveComponents components;
    double snapshot = 0;
    qint64 rowCount = 0;
    double mainThreadMs = 0;
    {
        const std::lock_guard lock(m_lock);
        State& s = m_state;
        // A save that did not succeed ignores the stored components, so timings left by an earlier
        // step do not enter the totals.
        if (succeeded)
            components = s.lastSave;
        else
            components.outcome = u"stale-or-failed"_s;
        // Cleared on both paths; otherwise a later save that recorded no components would count
        // these a second time.
        s.lastSave = SaveComponents{};

        // A value passed by the caller wins over the stored one. The stored time is then reset,
        // while the stored row count stays for later saves.
        snapshot = snapshotMs.value_or(s.lastSnapshotMs);
        rowCount = rows.value_or(s.lastSnapshotRows);
        s.lastSnapshotMs = 0;

        // A blocking save costs the main thread its whole wall time, another one only the
        // snapshot. With 40 ms of wall time and a 5 ms snapshot that is 40 or 5.
        mainThreadMs = blocking ? wallMs : snapshot;
        s.mainThreadMsTotal += mainThreadMs;
        s.mainThreadMsMax = std::max(s.mainThreadMsMax, mainThreadMs);

        ++s.saveCount;
        // These totals cover blocking saves alone, unlike the main thread totals above, which also
        // take in the snapshots of the others.
        if (blocking) {
            ++s.syncSaveCount;
            s.mainBlockedMsTotal += wallMs;
            s.mainBlockedMsMax = std::max(s.mainBlockedMsMax, wallMs);
        }

        s.snapshotMsTotal += snapshot;
        s.encodeMsTotal += components.encodeMs;
        s.compareMsTotal += components.compareMs;
        s.writeMsTotal += components.writeMs;
        s.fsyncMsTotal += components.fsyncMs;
        s.saveWallMsTotal += wallMs;
        s.bytesWrittenTotal += components.bytes;
        s.rowsReusedTotal += components.rowsReused;
        s.rowsEncodedTotal += components.rowsEncoded;

        // An outcome outside these names raises saveCount but none of the three counters, so their
        // sum can be smaller than the number of saves.
        const QString& outcome = components.outcome;
        if (outcome == u"written")
            ++s.writeCount;
        else if (outcome == u"unchanged" || outcome == u"unchanged-disk")
            ++s.unchangedSkipCount;
        else if (outcome == u"failed" || outcome == u"stale-or-failed")
            ++s.failedSaveCount;
    }

    // Brings its own trailing space, so the line has no double space when the field is absent.
    const QString cached = cachedRows ? u"snapshot_cached="_s % QString::number(*cachedRows) % u' ' : QString();
    const QString line = u"save="_s % label % u" outcome="_s % components.outcome % u" wall_ms="_s % ms(wallMs)
                      % u" main_blocked="_s % (blocking ? u"true"_s : u"false"_s) % u" main_ms="_s % ms(mainThreadMs)
                      % u" rows="_s % QString::number(rowCount) % u" snapshot_ms="_s % ms(snapshot) % u' ' % cached
                      % u"encode_ms="_s % ms(components.encodeMs) % u" rows_reused="_s
                      % QString::number(components.rowsReused) % u" rows_encoded="_s
                      % QString::number(components.rowsEncoded) % u" compare_ms="_s % ms(components.compareMs)
                      % u" write_ms="_s % ms(components.writeMs) % u" fsync_ms="_s % ms(components.fsyncMs)
                      % u" bytes="_s % QString::number(components.bytes);
    logLine(kPersistenceBenchmarkTag, line);
}

// Starting a load while another is pending replaces the old one, which then does not reach the
// list of finished loads.
void PersistenceBenchmark::beginLoad(const QString& label) {
    // Read before the lock is taken, so a wait for the lock counts as part of the load's time.
    const double now = m_clock.nowSeconds();
    const std::lock_guard lock(m_lock);
    PendingLoad load;
    load.label = label;
    load.startedAt = now;
    m_state.pendingLoad = std::move(load);
}

// Adds to the pending load, so one load may be read in several pieces: calls with 300 and 200 rows
// give 500. Without a pending load the values are dropped.
void PersistenceBenchmark::recordLoadRead(qint64 bytes, qint64 rows, qint64 quarantinedRows, double readMs,
                                          double decodeMs) {
    const std::lock_guard lock(m_lock);
    if (!m_state.pendingLoad)
        return;
    PendingLoad& load = *m_state.pendingLoad;
    load.bytes += bytes;
    load.rowCount += rows;
    load.quarantinedRows += quarantinedRows;
    load.readMs += readMs;
    load.decodeMs += decodeMs;
}

// The start must be a reading in seconds from the same clock. From 12.0 to 12.5 gives 500 ms. The
// time is taken before the lock, so waiting for it does not lengthen the phase.
void PersistenceBenchmark::recordLoadPhase(const QString& name, double startedAt) {
    const double elapsedMs = (m_clock.nowSeconds() - startedAt) * 1000.0;
    const std::lock_guard lock(m_lock);
    if (m_state.pendingLoad)
        m_state.pendingLoad->sweeps.append(Sweep{name, elapsedMs});
}

// Closes the pending load. The reset and the append happen under one lock, so a reader sees the
// load either as pending or as finished. A second call finds nothing pending and neither stores
// nor logs.
void PersistenceBenchmark::finishLoad() {
    // Declared outside the block because it is logged after the lock is gone.
    LoadRecord record;
    {
        const double now = m_clock.nowSeconds();
        const std::lock_guard lock(m_lock);
        if (!m_state.pendingLoad)
            return;
        const PendingLoad& load = *m_state.pendingLoad;
        record = LoadRecord{.label = load.label,
                            .bytes = load.bytes,
                            .rowCount = load.rowCount,
                            .quarantinedRows = load.quarantinedRows,
                            .readMs = load.readMs,
                            .decodeMs = load.decodeMs,
                            .sweeps = load.sweeps,
                            .totalMs = (now - load.startedAt) * 1000.0};
        m_state.pendingLoad.reset();
        m_state.loads.append(record);
    }
    logLine(kPersistenceBenchmarkTag, loadText(record));
}

void PersistenceBenchmark::countAudioURLEvaluation() {
    const std::lock_guard lock(m_lock);
    ++m_state.audioURLEvaluations;
}

// Hits are a part of the calls, not an addition to them: ten checks with seven hits give 10 and 7.
void PersistenceBenchmark::countFileExistsCheck(bool cacheHit) {
    const std::lock_guard lock(m_lock);
    ++m_state.fileExistsCalls;
    if (cacheHit)
        ++m_state.fileExistsCacheHits;
}

// One call is one scan, however many journals it decoded; the two counters therefore grow at
// different rates.
void PersistenceBenchmark::countMeetingFolderScan(qint64 journalsDecoded) {
    const std::lock_guard lock(m_lock);
    ++m_state.meetingFolderScans;
    m_state.meetingJournalDecodes += journalsDecoded;
}

void PersistenceBenchmark::countManifestHeaderPeek() {
    const std::lock_guard lock(m_lock);
    ++m_state.manifestHeaderPeeks;
}

void PersistenceBenchmark::countManifestFullLoad() {
    const std::lock_guard lock(m_lock);
    ++m_state.manifestFullLoads;
}

// Holds the lock while all lines are built, so the figures belong to one moment. It reads m_state
// directly instead of through the accessors, which take the same lock themselves.
QStringList PersistenceBenchmark::summaryLines() const {
    const double now = m_clock.nowSeconds();
    const std::lock_guard lock(m_lock);
    const State& s = m_state;
    const QString prefix = u"[PersistenceBench] "_s;
    QStringList lines;

    lines.append(prefix % u"summary optimizations="_s % (m_optimizationsEnabled ? u"on"_s : u"off"_s)
                 % u" uptime_s="_s % ms(now - s.processStart));

    // Summed anew from the finished loads on each call; a load still pending is not included.
    double loadTotalMs = 0;
    double decodeTotalMs = 0;
    qint64 rowsDecoded = 0;
    qint64 bytesRead = 0;
    qint64 quarantined = 0;
    for (const LoadRecord& load : s.loads) {
        loadTotalMs += load.totalMs;
        decodeTotalMs += load.decodeMs;
        rowsDecoded += load.rowCount;
        bytesRead += load.bytes;
        quarantined += load.quarantinedRows;
    }
    lines.append(prefix % u"loads="_s % QString::number(s.loads.size()) % u" load_total_ms="_s % ms(loadTotalMs)
                 % u" decode_total_ms="_s % ms(decodeTotalMs) % u" rows_decoded_total="_s
                 % QString::number(rowsDecoded) % u" bytes_read_total="_s % QString::number(bytesRead)
                 % u" quarantined_rows="_s % QString::number(quarantined));
    for (const LoadRecord& load : s.loads)
        lines.append(u"[PersistenceBench]   "_s % loadText(load));

    // Before the first save the count is 0, and the average is given as 0 instead of dividing by
    // it.
    const double avgWallMs = s.saveCount > 0 ? s.saveWallMsTotal / static_cast<double>(s.saveCount) : 0;
    // Divides by the blocking saves only. Three saves, two of them blocking for 30 and 50 ms, give
    // an average of 40.
    const double avgBlockedMs =
        s.syncSaveCount > 0 ? s.mainBlockedMsTotal / static_cast<double>(s.syncSaveCount) : 0;
    lines.append(prefix % u"saves="_s % QString::number(s.saveCount) % u" sync="_s % QString::number(s.syncSaveCount)
                 % u" written="_s % QString::number(s.writeCount) % u" unchanged_skipped="_s
                 % QString::number(s.unchangedSkipCount) % u" failed="_s % QString::number(s.failedSaveCount)
                 % u" avg_wall_ms="_s % ms(avgWallMs) % u" main_blocked_total_ms="_s % ms(s.mainBlockedMsTotal)
                 % u" main_blocked_avg_ms="_s % ms(avgBlockedMs) % u" main_blocked_max_ms="_s % ms(s.mainBlockedMsMax)
                 % u" main_thread_total_ms="_s % ms(s.mainThreadMsTotal) % u" main_thread_max_ms="_s
                 % ms(s.mainThreadMsMax));
    lines.append(prefix % u"save_components snapshot_ms="_s % ms(s.snapshotMsTotal) % u" encode_ms="_s
                 % ms(s.encodeMsTotal) % u" compare_ms="_s % ms(s.compareMsTotal) % u" write_ms="_s
                 % ms(s.writeMsTotal) % u" fsync_ms="_s % ms(s.fsyncMsTotal) % u" bytes_written="_s
                 % QString::number(s.bytesWrittenTotal) % u" rows_reused="_s % QString::number(s.rowsReusedTotal)
                 % u" rows_encoded="_s % QString::number(s.rowsEncodedTotal));
    lines.append(prefix % u"row_checks audio_url_evaluations="_s % QString::number(s.audioURLEvaluations)
                 % u" file_exists_calls="_s % QString::number(s.fileExistsCalls) % u" file_exists_cache_hits="_s
                 % QString::number(s.fileExistsCacheHits));
    lines.append(prefix % u"meeting_mirrors folder_scans="_s % QString::number(s.meetingFolderScans)
                 % u" journal_decodes="_s % QString::number(s.meetingJournalDecodes) % u" manifest_header_peeks="_s
                 % QString::number(s.manifestHeaderPeeks) % u" manifest_full_loads="_s
                 % QString::number(s.manifestFullLoads));
    return lines;
}

// Takes no lock itself: summaryLines() has released it by the time the lines are logged.
void PersistenceBenchmark::printSummary(const QString& label) const {
    logLine(kPersistenceBenchmarkTag, QString(u"---- "_s % label % u" ----"_s));
    // The summary lines carry their tag for the diagnostics report; the log
    // sink adds it again.
    const qsizetype tagged = kPersistenceBenchmarkTag.size() + 3;
    // The tag has 16 characters, and two brackets and a space make 19 to cut. Load lines have
    // three spaces after the bracket, so they keep two as an indent. A change to the prefix in
    // summaryLines() must keep this length in step.
    for (const QString& line : summaryLines())
        logLine(kPersistenceBenchmarkTag, QStringView(line).mid(tagged));
}

double PersistenceBenchmark::encodeMsTotal() const {
    const std::lock_guard lock(m_lock);
    return m_state.encodeMsTotal;
}

// Gives the components recorded since the last recordSave(); right after that call it is a default
// value again.
PersistenceBenchmark::SaveComponents PersistenceBenchmark::lastSave() const {
    const std::lock_guard lock(m_lock);
    return m_state.lastSave;
}

// Returns a copy made under the lock, so the caller can read it while recording goes on.
std::optional<PersistenceBenchmark::PendingLoad> PersistenceBenchmark::pendingLoad() const {
    const std::lock_guard lock(m_lock);
    return m_state.pendingLoad;
}

QList<PersistenceBenchmark::LoadRecord> PersistenceBenchmark::loads() const {
    const std::lock_guard lock(m_lock);
    return m_state.loads;
}

qint64 PersistenceBenchmark::saveCount() const {
    const std::lock_guard lock(m_lock);
    return m_state.saveCount;
}

qint64 PersistenceBenchmark::fileExistsCalls() const {
    const std::lock_guard lock(m_lock);
    return m_state.fileExistsCalls;
}

qint64 PersistenceBenchmark::fileExistsCacheHits() const {
    const std::lock_guard lock(m_lock);
    return m_state.fileExistsCacheHits;
}

qint64 PersistenceBenchmark::audioURLEvaluations() const {
    const std::lock_guard lock(m_lock);
    return m_state.audioURLEvaluations;
}

// The fallback is built on the first call that finds no object set, and C++ makes that
// construction happen once even with several threads. It lives on beside an object set later, and
// counts are not carried from one to the other.
PersistenceBenchmark& PersistenceBenchmark::shared() {
    // The acquire load pairs with the release store in setShared(), so a thread that sees the
    // pointer also sees the constructed object.
    if (PersistenceBenchmark* given = g_shared.load(std::memory_order_acquire))
        return *given;
    static PersistenceBenchmark fallback(SystemClock::shared(), optimizationsEnabledDefault());
    return fallback;
}

// Ownership stays with the caller, who must keep the object alive while it is set and while
// references from shared() are in use. Passing null brings the fallback back.
void PersistenceBenchmark::setShared(PersistenceBenchmark* benchmark) {
    g_shared.store(benchmark, std::memory_order_release);
}

bool PersistenceBenchmark::optimizationsEnabledDefault() {
    return true;
}
