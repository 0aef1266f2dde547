#pragma once

#include <QtGlobal>

// What the index writer did with one request.
struct MessagePersistenceWriteResult {
    bool succeeded = false;
    // Bytes written; 0 when the write was skipped or failed.
    qint64 byteCount = 0;
    // Written to the index's journal, not to the index itself.
    bool journaled = false;
    // Not written: a row it names lies only in a file that changed since;
    // the request is to be built again.
    bool staleRows = false;
    bool operator==(const MessagePersistenceWriteResult&) const = default;
};
