#pragma once

#include "api/protocol/APIMethod.h"
#include "api/protocol/DiscoveryInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

class FileOps;
struct AnswerWait;

// The helper's side of the local API: finds the serving instance through the
// discovery file in `baseFolder`, connects to its socket and exchanges one
// request for one reply. Blocking; the helper does nothing else meanwhile.
//
// It trusts what the server trusts, and checks it before it sends a byte:
// the folder is a real folder of this user's with mode 0700, the discovery
// file is a plain file of this user's, and the socket is served by this
// user (SO_PEERCRED). Anything else is refused with the reason, since a
// request carries paths and a planted socket would get them.
class LocalApiClient {
public:
    explicit LocalApiClient(QString baseFolder);
    // The folder and the discovery file are read through `files`.
    LocalApiClient(QString baseFolder, FileOps& files);

    // The result record of a successful reply. Throws HelperFailure:
    // nothingServing when no instance can be reached or what it left is not
    // to be trusted, apiError with the program's message when it refuses. A
    // reply saying the instance changed is retried once against the
    // discovery file read again, and so is a socket that cannot be reached
    // while the file names a newer instance. The connect, the send and the
    // reply, retry included, take at most `within`; then noAnswer, naming
    // `asked` (the method's name when empty).
    QJsonObject call(APIMethod method, const QJsonObject& params,
                     std::chrono::milliseconds within = kQuickAnswer, const QString& asked = {});

    // What a request that the program answers at once may take.
    static constexpr std::chrono::seconds kQuickAnswer{10};

private:
    void checkFolder() const;
    DiscoveryInfo readDiscovery() const;
    QByteArray exchange(const DiscoveryInfo& serving, const QByteArray& requestLine, const AnswerWait& wait) const;

    QString m_baseFolder;
    FileOps& m_files;
};
