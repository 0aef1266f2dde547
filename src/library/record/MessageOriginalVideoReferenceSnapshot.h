#pragma once

#include "library/receipts/OriginalVideoSourceIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Message;

// A note's reference to its original video, saved by an operation that
// repoints it so that it can be put back when a later step fails. Lives only
// in memory for that operation.
struct MessageOriginalVideoReferenceSnapshot {
    std::optional<QString> urlString;
    std::optional<QByteArray> bookmarkData;
    std::optional<OriginalVideoSourceIdentity> identity;

    static MessageOriginalVideoReferenceSnapshot take(const Message& message);
    // Ends every open access to the current video first, whatever its count:
    // the holders of the repointed file must not keep it open.
    void restore(Message& message) const;

    bool operator==(const MessageOriginalVideoReferenceSnapshot&) const = default;
};
