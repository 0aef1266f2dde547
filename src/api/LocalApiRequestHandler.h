#pragma once

#include "api/protocol/APIEnvelope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

// What the server hands each request line to, on the GUI thread, once its
// head and instance nonce have passed. The answer is one encoded reply line
// without its line feed; it never throws.
class LocalApiRequestHandler {
public:
    virtual ~LocalApiRequestHandler() = default;
    virtual QCoro::Task<QByteArray> handle(LocalApiRequest request) = 0;
};
