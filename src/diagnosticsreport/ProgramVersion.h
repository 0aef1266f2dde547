#pragma once

#include <QString>
#include <QStringView>

// The version and build of the running program as its diagnostics records
// name them. Each text chooses its own word for a missing value: the stall
// records and the support context say "unknown", the crash upload "?".
struct ProgramVersion {
    QString version;
    QString build;

    bool operator==(const ProgramVersion&) const = default;

    QString versionOr(QStringView missing) const;
    QString buildOr(QStringView missing) const;
};
