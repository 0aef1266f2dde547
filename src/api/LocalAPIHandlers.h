#pragma once

#include "api/LocalApiRequestHandler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>

class LocalApiHost;
class LocalApiRecordingRelay;

// The one object behind the local API's methods: it turns a request into its
// reply line. The record and meeting methods go to the recording relay, which
// answers them even without the app state; every other method needs the app
// state and goes to the route its group registered with the host. A route
// refuses by throwing APIErrorPayload; whatever else it throws is answered
// "internal" with the error's text. Never throws. GUI thread.
class LocalAPIHandlers final : public LocalApiRequestHandler {
public:
    LocalAPIHandlers(LocalApiHost& host, LocalApiRecordingRelay& relay);

    QCoro::Task<QByteArray> handle(LocalApiRequest request) override;
    // A whole line as received: "Malformed request" with id 0 when it is not
    // a request, otherwise as above. The line is read before this returns.
    QCoro::Task<QByteArray> handle(QByteArrayView line);

private:
    LocalApiHost& m_host;
    LocalApiRecordingRelay& m_relay;
};
