#pragma once

#include "platform/apps/RunningApplications.h"

#include <QHash>
#include <QList>

#include <functional>

// Applications by process id and a frontmost one that tests set. By default
// `activate` is accepted but brings nothing to the front; `frontOnActivate`
// and `frontOnSetFrontmost` make either step work.
class FakeRunningApplications final : public RunningApplications {
public:
    std::optional<RunningApplication> frontmostApplication() const override {
        ++frontmostReads;
        if (onFrontmostRead)
            onFrontmostRead(frontmostReads);
        if (!frontmostPID)
            return std::nullopt;
        return runningApplication(*frontmostPID);
    }
    std::optional<RunningApplication> runningApplication(qint32 processID) const override {
        const auto found = apps.constFind(processID);
        if (found == apps.cend())
            return std::nullopt;
        return *found;
    }
    bool activate(qint32 processID) override {
        activations.append(processID);
        if (frontOnActivate && apps.contains(processID))
            frontmostPID = processID;
        return activateAccepted;
    }
    int setFrontmost(qint32 processID) override {
        frontmostSets.append(processID);
        if (frontOnSetFrontmost && apps.contains(processID))
            frontmostPID = processID;
        return setFrontmostError;
    }
    qint32 currentProcessID() const override { return ownPID; }
    int runningInstancesOfOwnIdentifier() const override { return ownInstances; }

    // Adds (or replaces) an application and returns its pid.
    qint32 add(qint32 processID, const QString& bundleIdentifier, const QString& bundlePath = {}) {
        apps.insert(processID, RunningApplication{processID, bundleIdentifier, bundlePath});
        return processID;
    }
    void quit(qint32 processID) {
        apps.remove(processID);
        if (frontmostPID == processID)
            frontmostPID.reset();
    }

    QHash<qint32, RunningApplication> apps;
    std::optional<qint32> frontmostPID;
    qint32 ownPID = 1;
    int ownInstances = 1;
    bool activateAccepted = true;
    bool frontOnActivate = false;
    bool frontOnSetFrontmost = false;
    int setFrontmostError = 0;
    QList<qint32> activations;
    QList<qint32> frontmostSets;
    // Called with the running count before each frontmost read answers.
    std::function<void(int)> onFrontmostRead;
    mutable int frontmostReads = 0;
};
