#pragma once

#include "platform/apps/RunningApplications.h"

#include <QHash>
#include <QList>

#include <functional>
#include <ostream>

// Applications by process id, applications known only by a window (no
// process id published), and a frontmost one that tests set. By default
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
    std::optional<RunningApplication> runningApplication(const ApplicationTarget& target) const override {
        if (target.processID > 0) {
            const auto found = apps.constFind(target.processID);
            return found == apps.cend() ? std::nullopt : std::optional(*found);
        }
        const auto found = windowApps.constFind(target.windowID);
        return target.isValid() && found != windowApps.cend() ? std::optional(*found) : std::nullopt;
    }
    bool activate(const ApplicationTarget& target) override {
        activations.append(target);
        if (frontOnActivate && runningApplication(target))
            frontmostPID = target;
        return activateAccepted;
    }
    int setFrontmost(const ApplicationTarget& target) override {
        frontmostSets.append(target);
        if (frontOnSetFrontmost && runningApplication(target))
            frontmostPID = target;
        return setFrontmostError;
    }
    qint32 currentProcessID() const override { return ownPID; }
    int runningInstancesOfOwnIdentifier() const override { return ownInstances; }

    // Adds (or replaces) an application and returns its pid.
    qint32 add(qint32 processID, const QString& bundleIdentifier, const QString& bundlePath = {}) {
        apps.insert(processID, RunningApplication{processID, bundleIdentifier, bundlePath});
        return processID;
    }
    // Adds an application that publishes no process id, known by its window.
    ApplicationTarget addWindow(quint32 windowID, const QString& bundleIdentifier) {
        RunningApplication application;
        application.bundleIdentifier = bundleIdentifier;
        application.windowID = windowID;
        windowApps.insert(windowID, application);
        return ApplicationTarget::ofWindow(windowID);
    }
    void quit(qint32 processID) {
        apps.remove(processID);
        if (frontmostPID == ApplicationTarget(processID))
            frontmostPID.reset();
    }
    void closeWindow(quint32 windowID) {
        windowApps.remove(windowID);
        if (frontmostPID == ApplicationTarget::ofWindow(windowID))
            frontmostPID.reset();
    }

    QHash<qint32, RunningApplication> apps;
    QHash<quint32, RunningApplication> windowApps;
    // The frontmost application: a process id, or a window target.
    std::optional<ApplicationTarget> frontmostPID;
    qint32 ownPID = 1;
    int ownInstances = 1;
    bool activateAccepted = true;
    bool frontOnActivate = false;
    bool frontOnSetFrontmost = false;
    int setFrontmostError = 0;
    QList<ApplicationTarget> activations;
    QList<ApplicationTarget> frontmostSets;
    // Called with the running count before each frontmost read answers.
    std::function<void(int)> onFrontmostRead;
    mutable int frontmostReads = 0;
};

inline void PrintTo(const ApplicationTarget& target, std::ostream* out) {
    if (target.processID != 0)
        *out << "process " << target.processID;
    else
        *out << "window " << target.windowID;
}
