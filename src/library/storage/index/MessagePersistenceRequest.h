#pragma once

#include "library/record/MessagePersistenceSnapshot.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One save of the note index: a numbered revision with the rows to write.
struct MessagePersistenceRequest {
    // Later requests have larger numbers.
    quint64 revision = 0;
    QList<std::shared_ptr<const MessagePersistenceSnapshot>> snapshots;
    // The library folder + "messages.json".
    QString fileURL;
    // The library folder the request was built for.
    std::optional<QString> baseDirectory;
    // The size the index file had when this launch last read or wrote it,
    // when known. Only a hint: a file of another size cannot hold the
    // request's bytes, so it is written without being read to compare first.
    std::optional<qint64> lastKnownFileSize;
    bool operator==(const MessagePersistenceRequest&) const = default;
};
