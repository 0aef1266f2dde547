#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct BuildProvenanceReceipt;

// What a speaker run's receipt records about the program and the machine it
// ran on. A plain value, so that tests hand the manager fixed values and the
// program reads them once from the system.
struct DiarizationSystemInfo {
    // Absent values are recorded as "unavailable".
    std::optional<QString> appVersion;
    std::optional<QString> appBuild;
    // The kernel's machine name, "x86_64" or "aarch64".
    QString runtimeArchitecture;
    QString operatingSystemVersion;
    quint64 physicalMemoryBytes = 0;
    // The sources and the speech toolkit the build's receipt names; absent
    // without a receipt.
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceTree;
    std::optional<QString> speechToolkitRevision;

    bool operator==(const DiarizationSystemInfo&) const = default;

    // This machine: uname's machine, os-release's PRETTY_NAME (else NAME
    // and VERSION_ID), the physical memory from sysconf.
    static DiarizationSystemInfo read(std::optional<QString> appVersion, std::optional<QString> appBuild);

    // This value with the receipt's sources and toolkit revision.
    DiarizationSystemInfo withBuildReceipt(const std::optional<BuildProvenanceReceipt>& receipt) &&;

    // The operating system's name in an os-release text: PRETTY_NAME, else
    // NAME and VERSION_ID joined by a space (either alone when the other is
    // missing); empty when it names none of them.
    static QString operatingSystemVersionFromOsRelease(const QString& osRelease);
};
