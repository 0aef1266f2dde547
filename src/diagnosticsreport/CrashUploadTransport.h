#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

// Sends one crash report to the maker's endpoint. GUI thread.
class CrashUploadTransport {
public:
    virtual ~CrashUploadTransport() = default;
    // POSTs `body` with "X-App-Version: <appVersion>". Answers the HTTP
    // status, or 0 when no answer came (refused address, transport failure,
    // time-out). Never throws.
    virtual QCoro::Task<int> post(QUrl endpoint, QByteArray body, QString appVersion) = 0;
};
