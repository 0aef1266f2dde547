/*
 * Decides whether a library in the older container can still be used, and keeps a fallback to the
 * default folder stable across launches. isLegacyContainerLibraryUsable settles one verdict per
 * path and stores it with the fallback flags under decisionLock. While a fallback is active, a
 * save into the default folder makes noteDefaultLibrarySave write a marker file there. Later
 * launches find the marker and stay with the default folder, where the newer data is.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/TranscriptStorageLocationState.h"

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

bool TranscriptStorage::isLegacyContainerLibraryUsable(const QString& path) const {
    const QString key = standardisedPath(path);
    LocationState& location = *m_location;
    FileOps& ops = m_environment.fileOps;
    // Held through the checks, so threads asking at the same time share one verdict and one write
    // check per path.
    std::lock_guard lock(location.decisionLock);
    for (const auto& [decided, decision] : location.decisions) {
        if (decided == key)
            return decision.verdict == LegacyContainerVerdict::inUse;
    }

    LegacyContainerLibraryDecision decision;
    bool readRefused = false;
    bool fromMarker = false;
    // The marker outranks the state of the container: even if that has become writable again, the
    // verdict is fallback. Reading is still probed, to record whether the old library was refused.
    if (pathExists(defaultLibraryURL() + u'/' + QStringView(legacyFallbackMarkerName).toString(), ops)) {
        decision = {LegacyContainerVerdict::fallback, u"sticky"_s};
        fromMarker = true;
        const int error = probeLibraryRead(key, ops);
        // Permission errors alone count as a refused read; a missing folder (ENOENT), for example,
        // does not set the flag.
        readRefused = error == EPERM || error == EACCES;
    } else if (const auto reason = runLibraryWriteCheck(key, ops)) {
        decision = {LegacyContainerVerdict::fallback, *reason};
        readRefused = *reason == u"read_refused";
    }

    location.decisions.emplace_back(key, decision);
    if (decision.verdict == LegacyContainerVerdict::fallback) {
        location.legacyFallbackActive = true;
        // After a failed write check this is false, which tells noteDefaultLibrarySave that a
        // marker is still to be written.
        location.legacyFallbackMarkerPresent = fromMarker;
    }
    if (readRefused)
        location.legacyContainerReadRefused = true;

    const QString verdict = decision.verdict == LegacyContainerVerdict::inUse
                                ? u"legacy_container=in_use"_s
                                : u"legacy_container=fallback(%1)"_s.arg(decision.reason);
    logLine(u"Storage", u"library in the App Store build's container: %1 (this launch)"_s.arg(verdict));
    m_diagnostics->setLegacyContainerDecision(verdict);
    return decision.verdict == LegacyContainerVerdict::inUse;
}

std::optional<QString> TranscriptStorage::activeLegacyFallbackReason() const {
    std::lock_guard lock(m_location->decisionLock);
    for (const auto& entry : m_location->decisions) {
        // The earliest fallback wins when several paths were judged; before a first verdict the
        // result is null.
        if (entry.second.verdict == LegacyContainerVerdict::fallback)
            return entry.second.reason;
    }
    return std::nullopt;
}

void TranscriptStorage::noteDefaultLibrarySave(const std::optional<QString>& folder) {
    if (!folder || standardisedPath(*folder) != defaultLibraryURL())
        return;
    LocationState& location = *m_location;
    bool active = false;
    bool markerPresent = false;
    {
        std::lock_guard lock(location.decisionLock);
        active = location.legacyFallbackActive;
        markerPresent = location.legacyFallbackMarkerPresent;
    }
    if (!active || markerPresent)
        return;
    // Written with the lock released. The flag follows a successful write, so after a failure the
    // next save into the default folder tries again.
    if (!writeLegacyFallbackMarker(*folder, m_environment.fileOps))
        return;
    {
        std::lock_guard lock(location.decisionLock);
        location.legacyFallbackMarkerPresent = true;
    }
    logLine(u"Storage", u"default library received its first save while the container library is refused — kept from "
                        u"now on (marker written)");
}
