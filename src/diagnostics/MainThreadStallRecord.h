#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

// One stall of the GUI thread as the stall file keeps it: times, versions,
// activity flag names and stack frames only, never a path or user text.
struct MainThreadStallRecord {
    QUuid id;
    // The process run that saw the stall.
    QUuid launchID;
    // Wall clock, seconds since 1970.
    double startedAt = 0;
    // The length known so far.
    double durationSeconds = 0;
    bool recovered = false;
    QString appVersion;
    QString appBuild;
    QStringList activity;
    // "captured", "empty" or the capture's failure text.
    QString stackStatus;
    QStringList frames;

    bool operator==(const MainThreadStallRecord&) const = default;

    QJsonObject toJson() const;
    // Every key is required; StoredJsonError for a missing or mistyped one.
    static MainThreadStallRecord fromJson(const QJsonObject& object);
};
