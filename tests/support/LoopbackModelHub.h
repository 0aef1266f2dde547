#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

// A model hub on the loopback interface, as the real one answers: its origin
// answers a file's address with a 302 that carries the stored object's
// SHA-256 and size ("X-Linked-Etag", "X-Linked-Size") and sends the client
// on to a second origin, its content network, which serves the bytes with
// ranges and a strong entity tag. Both over TLS with the test certificate.
class LoopbackModelHub {
public:
    // What the hub's first answer says of a file; unset headers are left out.
    struct Published {
        std::optional<QByteArray> etag;
        std::optional<QByteArray> size;
    };

    // The headers a hub sends for a file of this digest and size.
    static Published published(const QString& sha256, qint64 size) {
        return {'"' + sha256.toLatin1() + '"', QByteArray::number(size)};
    }

    // Serves `file` (a path on disk) under `path` of the hub, with `published`
    // as the first answer's headers. Replaces what `path` served before.
    void serveFile(const QString& path, const QString& file, const Published& published,
                   const QByteArray& contentTag = "\"content-1\"") {
        LoopbackHttpServer::Resource redirect;
        redirect.fault.status = 302;
        redirect.fault.headers.append({"Location", content.url(contentPathOf(path)).toEncoded()});
        if (published.etag)
            redirect.fault.headers.append({"X-Linked-Etag", *published.etag});
        if (published.size)
            redirect.fault.headers.append({"X-Linked-Size", *published.size});
        hub.serveResource(path, redirect);
        content.serveResource(contentPathOf(path), LoopbackHttpServer::Resource {{}, file, contentTag, {}, {}});
    }

    // Serves `file` under `path` of the hub itself, as the hub serves a small
    // file it keeps in plain git: a 200 with the git blob name as the ETag
    // (`etag`, quoted as given) and no "X-Linked-" headers.
    void serveGitFile(const QString& path, const QString& file, const QByteArray& etag) {
        hub.serveResource(path, LoopbackHttpServer::Resource {{}, file, etag, {}, {}});
    }

    // The git blob name of `bytes`: the SHA-1 of "blob <size>\0" and the bytes.
    static QString gitBlobName(const QByteArray& bytes) {
        const QByteArray object = "blob " + QByteArray::number(bytes.size()) + '\0' + bytes;
        return QString::fromLatin1(QCryptographicHash::hash(object, QCryptographicHash::Sha1).toHex());
    }

    // Where the content network serves the file of hub path `path`.
    static QString contentPathOf(const QString& path) { return QStringLiteral("/objects") + path; }

    // The catalogue's origin and the one a download may be redirected to.
    QUrl origin() const { return hub.url(); }
    QUrl contentOrigin() const { return content.url(); }
    QList<QSslCertificate> certificateAuthorities() const { return hub.certificateAuthorities(); }

    // The requests each origin saw for `path` (the hub's path; the content
    // network's own path for the same file).
    QList<LoopbackHttpServer::ReceivedRequest> hubRequests(const QString& path) const {
        return requestsOf(hub, path);
    }
    QList<LoopbackHttpServer::ReceivedRequest> contentRequests(const QString& path) const {
        return requestsOf(content, contentPathOf(path));
    }

    LoopbackHttpServer hub {LoopbackHttpServer::Scheme::https};
    LoopbackHttpServer content {LoopbackHttpServer::Scheme::https};

private:
    static QList<LoopbackHttpServer::ReceivedRequest> requestsOf(const LoopbackHttpServer& server,
                                                                 const QString& path) {
        QList<LoopbackHttpServer::ReceivedRequest> all = server.receivedRequests();
        all.removeIf([&](const LoopbackHttpServer::ReceivedRequest& request) { return request.target != path; });
        return all;
    }
};
