#pragma once

#include "meeting/detection/MeetingWorkspace.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class MeetingEvidenceCollector;
class TimerSource;

// How the watcher names every process of one executable.
struct ProcApplicationIdentity {
    // The identifier the application tables use; none for a process that
    // is no application.
    std::optional<QString> bundleIdentifier;
    // The desktop entry's Name, else the executable's file name.
    QString localizedName;
    bool operator==(const ProcApplicationIdentity&) const = default;
};

// What the watcher's last poll saw, for readers on any thread. It lives as
// long as someone holds it, so that an evidence capture the collector gave
// up on may go on reading it after the watcher is gone.
class ProcApplicationsSeen final : public MeetingApplicationSource {
public:
    // In launch order.
    std::vector<MeetingEvidenceApplication> runningApplications() const override;
    // The naming of an executable (its full path, as /proc/<pid>/exe shows
    // it) that some process of this user ran at the last poll; none for
    // any other.
    std::optional<ProcApplicationIdentity> identityOfExecutable(const QString& executablePath) const;

private:
    friend class ProcApplicationWatcher;
    void publish(std::vector<MeetingEvidenceApplication> running,
                 QHash<QString, ProcApplicationIdentity> identitiesByExecutable);

    mutable QMutex m_mutex;
    std::vector<MeetingEvidenceApplication> m_running;
    QHash<QString, ProcApplicationIdentity> m_identitiesByExecutable;
};

// This user's running applications as /proc shows them, polled on the
// thread pool (or beside the evidence captures) so that the GUI thread
// never walks /proc. An application is
// the processes of one identifier (the executable's mapping, else its
// desktop entry's id), launched with its first process and terminated with
// its last, or a single process the Zoom table names. Processes with no
// identifier (a build's commands, shells) are no applications, and a
// browser tab's process is one more of its browser's: neither sends events.
// The object lives on the GUI thread, where its signals arrive;
// runningApplications() answers from any thread.
class ProcApplicationWatcher final : public MeetingWorkspace {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // dataDirectories: where desktop entries are looked for (their
    // "applications" subfolders), in precedence order.
    explicit ProcApplicationWatcher(TimerSource& timers, QObject* parent = nullptr);
    ProcApplicationWatcher(TimerSource& timers, QStringList dataDirectories, QObject* parent = nullptr);
    ~ProcApplicationWatcher() override;

    // Polls on the worker of the captures that read this watcher while
    // they leave it free (see MeetingEvidenceCollector::runBesideCaptures),
    // so that the program's idle detection keeps one thread for both.
    // Before start; the collector outlives the watcher.
    void pollBesideCaptures(MeetingEvidenceCollector& collector);

    // Polls every kPollInterval until stop(); the first poll follows at once.
    void start();
    void stop();
    bool isWatching() const;

    // One poll: /proc is read on the thread pool and the result applied
    // here, on the GUI thread, before the task ends. The first poll takes
    // stock and sends no events; later ones send an event per application
    // that appeared or went. A poll asked for while one runs does nothing.
    // Never throws.
    QCoro::Task<> pollNow();

    // In launch order: the applications running at the last poll.
    std::vector<MeetingEvidenceApplication> runningApplications() const override;
    void ensureWatching() override;

    // The last poll's applications and process naming, kept up to date by
    // the watcher while it lives.
    std::shared_ptr<const ProcApplicationsSeen> applicationsSeen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
