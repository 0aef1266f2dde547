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
    bool operator==(const MessagePersistenceRequest&) const = default;
};
