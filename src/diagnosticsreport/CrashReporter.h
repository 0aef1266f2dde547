#pragma once

#include "diagnosticsreport/ProgramVersion.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Clock;
class CrashUploadTransport;
class DialogService;
class FileOps;
class SettingsStore;

// What the launch check decides about the reports that appeared since it
// last looked.
struct CrashReportDecision {
    enum class Kind { cursorCreated, nothingNew, declinesCapped, askedRecently, ask };
    Kind kind = Kind::nothingNew;
    // For `ask`: at most three report paths, newest first.
    QStringList paths;

    bool operator==(const CrashReportDecision&) const = default;
};

// After a crash, asks the user at most once a day whether to send the
// reports the crash handler left, and uploads the agreed ones with the home
// folder's name blanked. Uploads that fail stay pending and are retried at
// the next launch. GUI thread; files are read on the thread pool. It outlives
// the uploads it starts (the composition root keeps it for the process).
class CrashReporter {
public:
    struct Services {
        SettingsStore& settings;
        const Clock& clock;
        FileOps& files;
        DialogService& dialogs;
        CrashUploadTransport& transport;
        // The thank-you toast: text and seconds.
        std::function<void(const QString&, double)> showToast;
    };
    struct Config {
        // The crash handler's folder; none: nothing is offered.
        std::optional<QString> reportsFolder;
        // The executable's file name, the reports' name prefix.
        QString processName;
        ProgramVersion version;
        // "https://host" of the maker's crash-report server; empty (a build
        // from source): no prompt, nothing sent.
        QString endpointHost;
        QString homePath;
        QString loginName;
        bool hostedByTestRunner = false;
    };

    static constexpr qsizetype kMaxReportBytes = 2'097'152;
    static constexpr int kMaxReportsPerPrompt = 3;
    static constexpr double kAskIntervalSeconds = 86'400;
    static constexpr double kThanksToastSeconds = 2.5;

    CrashReporter(Services services, Config config);

    // The launch check; does its work on the first call only, and never
    // under a test runner.
    void checkAtLaunch();

    // Reads and moves the cursor and the last prompt's date; `now` in
    // seconds since 2001-01-01 UTC.
    static CrashReportDecision shouldAsk(FileOps& files, const QString& folder, QStringView processName,
                                         SettingsStore& settings, const QString& version, double now);
    static void recordDecline(SettingsStore& settings, const QString& version);

    // Adds the paths to the pending list and sends them (not the rest of the
    // list) one after the other; a newly agreed batch with a report sent
    // ends in the thank-you toast.
    QCoro::Task<> uploadPendingReports(QStringList paths, bool isNew);
    // Removes one path from the pending list.
    void savePendingUploads(const QString& path);

    // The home folder's path and "/home/<login>/" blanked to "/home/USER".
    static QString redactUserPaths(QString text, const QString& homePath, const QString& loginName);

    // "<host>/report"; empty without a usable host.
    QUrl endpoint() const;

private:
    void askToSend(QStringList paths);
    // The report text, or none when the path is not one of our reports,
    // cannot be read, is not UTF-8 or is too large.
    QCoro::Task<std::optional<QString>> readReport(QString path) const;
    bool isOwnReportPath(const QString& path) const;

    Services m_services;
    Config m_config;
    bool m_didCheckThisLaunch = false;
};
