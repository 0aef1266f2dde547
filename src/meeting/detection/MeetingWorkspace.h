#pragma once

#include "meeting/detection/MeetingEvidenceSources.h"

#include <QObject>

// The running applications of this user and their launches and ends, as
// meeting detection watches them. The signals arrive on the GUI thread;
// runningApplications() answers from any thread.
class MeetingWorkspace : public QObject, public MeetingApplicationSource {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeetingWorkspace() override = default;

    // Starts watching unless it does already; the running list is fresh only
    // while it watches.
    virtual void ensureWatching() = 0;

Q_SIGNALS:
    // The application's first process, its identifier and name.
    void applicationLaunched(const MeetingEvidenceApplication& application);
    // The application as it was last seen, with the pid of its last process.
    void applicationTerminated(const MeetingEvidenceApplication& application);
};
