#pragma once

#include "core/Error.h"

#include <QStringView>

// A feed or package request that did not bring its bytes. The texts never
// hold the request's address: the feed's query carries the device identifier.
class UpdateTransportError final : public Error {
public:
    enum class Kind {
        // Neither HTTPS nor plain HTTP to this machine's loopback address.
        insecureUrl,
        // No answer: name lookup, connection, TLS or a broken transfer.
        network,
        // An answer other than 200.
        httpStatus,
        // The download's receiver asked to stop.
        stopped,
    };

    UpdateTransportError(Kind kind, QStringView detail, int httpStatus = 0);
    Kind kind() const noexcept { return m_kind; }
    int httpStatus() const noexcept { return m_httpStatus; }

private:
    Kind m_kind;
    int m_httpStatus;
};
