#include "meeting/detection/SystemMeetingEvidence.h"

#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingEvidenceSources.h"
#include "meeting/detection/ProcApplicationWatcher.h"
#include "meeting/detection/ProcMicProcessEvidence.h"
#include "meeting/detection/SoundServerMicrophoneUse.h"
#include "platform/process/ProcessInstances.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <stdexcept>

namespace {

// Everything one program capture reads, shared by every copy of the capture.
struct SystemEvidenceParts {
    std::shared_ptr<const ProcApplicationsSeen> applications;
    std::shared_ptr<const XcbMeetingWindowSource> windows;
    std::shared_ptr<SoundServerMicrophoneUse> microphone;
    // Over `microphone`, leaving out the own process and identifier.
    MicProcessEvidenceSource micProcesses;
};

// The GUI thread's objects among the parts (the sound server's device table
// posts its events to one) must not be deleted by the collector's worker,
// where the last share drops when a capture outlived everyone else. The
// deletion then goes to the application's event loop; one that never runs
// again, at the very end of the process, leaves the parts to the exit.
std::shared_ptr<const SystemEvidenceParts> partsReleasedOnThisThread(std::unique_ptr<SystemEvidenceParts> parts) {
    QThread* const home = QThread::currentThread();
    return std::shared_ptr<const SystemEvidenceParts>(parts.release(), [home](const SystemEvidenceParts* owned) {
        QCoreApplication* const application = QCoreApplication::instance();
        if (QThread::currentThread() == home || application == nullptr || application->thread() != home) {
            delete owned;
            return;
        }
        QMetaObject::invokeMethod(application, [owned] { delete owned; }, Qt::QueuedConnection);
    });
}

QString executableFileNameOf(const QString& executablePath) {
    return executablePath.sliced(executablePath.lastIndexOf(u'/') + 1);
}

} // namespace

namespace SystemMeetingEvidence {

MeetingProcessNaming processNaming(const ProcApplicationWatcher& watcher, qint32 ownProcessID,
                                   const QString& ownBundleIdentifier) {
    const std::shared_ptr<const ProcApplicationsSeen> seen = watcher.applicationsSeen();
    MeetingProcessNaming naming;
    naming.bundleIdentifier = [seen, ownProcessID, ownBundleIdentifier](qint32 processID) -> std::optional<QString> {
        if (processID == ownProcessID)
            return ownBundleIdentifier;
        const std::optional<QString> executable = ProcessInstances::executablePath(processID);
        if (!executable || executable->isEmpty())
            return std::nullopt;
        if (const std::optional<ProcApplicationIdentity> identity = seen->identityOfExecutable(*executable))
            return identity->bundleIdentifier;
        return KnownCommunicationApps::applicationIDForExecutable(executableFileNameOf(*executable));
    };
    naming.localizedName = [seen](qint32 processID) -> std::optional<QString> {
        const std::optional<QString> executable = ProcessInstances::executablePath(processID);
        if (!executable || executable->isEmpty())
            return std::nullopt;
        if (const std::optional<ProcApplicationIdentity> identity = seen->identityOfExecutable(*executable))
            return identity->localizedName;
        return std::nullopt;
    };
    return naming;
}

MeetingEvidenceCollector::Capture capture(const ProcApplicationWatcher& watcher,
                                          std::shared_ptr<const XcbMeetingWindowSource> windows,
                                          std::shared_ptr<SoundServerMicrophoneUse> microphone,
                                          qint32 ownProcessID, QString ownBundleIdentifier) {
    if (!windows || !microphone)
        throw std::invalid_argument("the system evidence capture needs a window source and a microphone source");
    auto parts = std::make_unique<SystemEvidenceParts>();
    parts->applications = watcher.applicationsSeen();
    parts->windows = std::move(windows);
    parts->microphone = std::move(microphone);
    // The snapshot names this process and this program's identifier as the
    // ones to leave out; the capture leaves out the ones it was built with.
    parts->micProcesses = [listing = micProcessEvidenceOverProc(*parts->microphone), ownProcessID,
                           ownBundleIdentifier = std::move(ownBundleIdentifier)](
                              const QSet<QString>& hosts, qint32, const QString&) {
        return listing(hosts, ownProcessID, ownBundleIdentifier);
    };
    return [shared = partsReleasedOnThisThread(std::move(parts))](const MeetingEvidenceRequest& request) {
        const MeetingEvidenceSources sources {*shared->applications, *shared->windows,  *shared->windows,
                                              *shared->microphone,   shared->micProcesses, SystemClock::shared(),
                                              {}};
        return MeetingEvidenceSnapshot::capture(request, sources);
    };
}

} // namespace SystemMeetingEvidence
