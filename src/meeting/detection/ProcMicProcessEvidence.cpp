#include "meeting/detection/ProcMicProcessEvidence.h"

#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/ProcParentProcess.h"
#include "platform/process/ProcessInstances.h"

MicProcessResolvers procMicProcessResolvers() {
    MicProcessResolvers resolvers;
    resolvers.parentProcessID = [](qint32 pid) { return procParentProcessID(pid); };
    resolvers.bundleIdentifierForPID = [](qint32 pid) -> std::optional<QString> {
        const std::optional<QString> executable = ProcessInstances::executableFileName(pid);
        if (!executable)
            return std::nullopt;
        return KnownCommunicationApps::applicationIDForExecutable(*executable);
    };
    resolvers.localizedNameForPID = [](qint32 pid) { return ProcessInstances::executableFileName(pid); };
    return resolvers;
}

MicProcessEvidenceSource micProcessEvidenceOverProc(AudioInputProcessSource& source) {
    return [&source, resolvers = procMicProcessResolvers()](const QSet<QString>& hosts, qint32 ignoredProcessID,
                                                             const QString& ignoredBundleIdentifier) {
        return MicProcessListing::micProcessEvidence(hosts, ignoredProcessID, ignoredBundleIdentifier, resolvers,
                                                     source);
    };
}
