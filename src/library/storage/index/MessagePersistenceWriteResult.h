#pragma once

#include <QtGlobal>

// What the index writer did with one request.
struct MessagePersistenceWriteResult {
    bool succeeded = false;
    // Bytes written; 0 when the write was skipped or failed.
    qint64 byteCount = 0;
    // Written to the index's journal, not to the index itself.
    bool journaled = false;
    bool operator==(const MessagePersistenceWriteResult&) const = default;
};
