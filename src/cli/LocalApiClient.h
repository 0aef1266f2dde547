#pragma once

#include "api/protocol/APIMethod.h"
#include "api/protocol/DiscoveryInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The helper's side of the local API: finds the serving instance through the
// discovery file in `baseFolder`, connects to its socket and exchanges one
// request for one reply. Blocking; the helper does nothing else meanwhile.
class LocalApiClient {
public:
    explicit LocalApiClient(QString baseFolder);

    // The result record of a successful reply. Throws HelperFailure:
    // nothingServing when no instance can be reached, apiError with the
    // program's message when it refuses. A reply saying the instance changed
    // is retried once against the discovery file read again, and so is a
    // socket that cannot be reached while the file names a newer instance.
    QJsonObject call(APIMethod method, const QJsonObject& params);

private:
    DiscoveryInfo readDiscovery() const;
    QByteArray exchange(const DiscoveryInfo& serving, const QByteArray& requestLine) const;

    QString m_baseFolder;
};
