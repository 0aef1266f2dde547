#pragma once

#include "models/transfer/ResumableModelDownloadArtifact.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

class FileOps;

// The server's identity of the payload: a strong entity tag and the
// "Last-Modified" text, each trimmed.
struct ResumableModelRemoteValidator {
    std::optional<QString> etag;
    std::optional<QString> lastModified;

    bool isUsable() const { return etag || lastModified; }

    // From a response's "ETag" and "Last-Modified" values (null when the
    // header is missing): trimmed, an empty value is none, and a weak tag
    // ("W/...") is never kept, as a range may only be joined to a strong one.
    static ResumableModelRemoteValidator fromHeaders(const QByteArray& etag, const QByteArray& lastModified);
    // Whether a range answer with `response` continues the bytes stored
    // under `stored`: by its entity tag when one was stored, else by
    // "Last-Modified", both present and equal. Exact comparison.
    static bool matchesForResume(const ResumableModelRemoteValidator& response,
                                 const ResumableModelRemoteValidator& stored);
    friend bool operator==(const ResumableModelRemoteValidator&, const ResumableModelRemoteValidator&) = default;
};

enum class ResumableTransferErrorClass { network, cancel };

// "transfer.json": what a transaction holds and which artifact it belongs to.
struct ResumableModelTransferReceipt {
    static constexpr qint64 kSchemaVersion = 1;

    qint64 schemaVersion = kSchemaVersion;
    QUuid operationID;
    QString artifactIdentifier;
    QString artifactVersion;
    QString sourceURL;
    QString expectedSHA256;
    qint64 expectedByteCount = 0;
    ResumableModelRemoteValidator validator;
    qint64 offset = 0;
    qint64 reusedBytes = 0;
    ResumableTransferState state = ResumableTransferState::partial;
    std::optional<ResumableTransferErrorClass> errorClass;
    // Seconds since 2001-01-01 00:00:00 UTC.
    double updatedAt = 0;

    friend bool operator==(const ResumableModelTransferReceipt&, const ResumableModelTransferReceipt&) = default;

    // The receipt of a newly accepted response: the artifact's descriptive
    // fields, "partial", and the previous operation's identity kept while
    // that one was still "partial".
    static ResumableModelTransferReceipt forAcceptedResponse(const ResumableModelDownloadArtifact& artifact,
                                                             const ResumableModelRemoteValidator& validator,
                                                             qint64 offset, qint64 reusedBytes,
                                                             const std::optional<ResumableModelTransferReceipt>& previous,
                                                             double updatedAtSince1970);

    // Whether the receipt was written for this artifact (schema, identity,
    // source, digest lower-cased, size).
    bool matches(const ResumableModelDownloadArtifact& artifact) const;

    QByteArray encoded() const;
    // None for anything but a receipt with every required key of the right type.
    static std::optional<ResumableModelTransferReceipt> decoded(const QByteArray& bytes);
    // None when the file is missing, is not a regular file, cannot be read
    // or does not decode.
    static std::optional<ResumableModelTransferReceipt> read(FileOps& files, const QString& path);
};

QString resumableTransferErrorClassRawValue(ResumableTransferErrorClass errorClass);
std::optional<ResumableTransferErrorClass> resumableTransferErrorClassFromRaw(QStringView raw);
