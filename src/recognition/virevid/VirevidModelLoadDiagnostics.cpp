/*
 * Keeps the last load attempt in one mutex-guarded slot and renders it as a single line of text.
 * setLatest replaces the whole entry and latest returns a copy, so summaryLine formats without
 * holding the lock.
 */
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"

using namespace Qt::Literals::StringLiterals;

VirevidModelLoadDiagnostics& VirevidModelLoadDiagnostics::shared() {
    // The language guarantees a single initialisation even when several threads make the first
    // call together.
    static VirevidModelLoadDiagnostics instance;
    return instance;
}

std::optional<VirevidModelLoadDiagnostics::Entry> VirevidModelLoadDiagnostics::latest() const {
    std::lock_guard lock(m_lock);
    return m_latest;
}

void VirevidModelLoadDiagnostics::setLatest(Entry entry) {
    std::lock_guard lock(m_lock);
    m_latest = std::move(entry);
}

QString VirevidModelLoadDiagnostics::summaryLine() const {
    return summaryLine(latest());
}

QString VirevidModelLoadDiagnostics::summaryLine(const std::optional<Entry>& entry) {
    if (!entry)
        return u"not_attempted_this_launch"_s;
    const QString fields = u"model="_s + entry->model + u" format="_s + entry->format + u" scope="_s + entry->scope;
    QString line = entry->failure
                       ? u"failed reason="_s + virevidModelLoadFailureReasonRawText(*entry->failure) + u' ' + fields
                       : u"ok "_s + fields;
    if (entry->probe)
        line += u' ' + entry->probe->summary();
    return line;
}

QString VirevidModelLoadDiagnostics::scope(const QString& modelPath, const QString& modelsFolder,
                                           const std::optional<QString>& legacyModelsFolder) {
    // Tested first, so "own" wins if one folder lies inside the other.
    if (pathIsInsideDirectory(modelPath, modelsFolder))
        return u"own"_s;
    if (legacyModelsFolder && pathIsInsideDirectory(modelPath, *legacyModelsFolder))
        return u"appstore"_s;
    return u"other"_s;
}

bool VirevidModelLoadDiagnostics::pathIsInsideDirectory(const QString& path, const QString& folder) {
    // The added slash keeps "/a/Models2/x" out of "/a/Models". The comparison is purely textual:
    // case counts, and links or ".." are not resolved.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}
