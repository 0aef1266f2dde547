#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the serving instance writes to the discovery file: where its socket
// is and which instance owns it.
struct DiscoveryInfo {
    qint64 protocolVersion = 0;
    QString appVersion;
    QString appBuild;
    qint32 pid = 0;
    QString instanceNonce;
    bool apiEnabled = false;
    QString socketPath;
    QString executablePath;
    double publishedAt = 0;

    bool operator==(const DiscoveryInfo&) const = default;

    // Compact JSON with the protocol's rules; none when publishedAt is not
    // finite.
    std::optional<QByteArray> encode() const;
    // None when a required field is missing or of the wrong type. A missing
    // instanceNonce reads as "", executablePath as "unknown", publishedAt
    // as 0.
    static std::optional<DiscoveryInfo> decode(const QByteArray& bytes);
};
