#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>
#include <QtGlobal>
#include <QCoro/QCoroTask>

// Receives a download as it arrives.
class UpdateDownloadSink {
public:
    virtual ~UpdateDownloadSink() = default;
    // The length the server announced, before the first chunk; not called
    // when the server announced none.
    virtual void expectedContentLength(quint64 length) = 0;
    // Returns false to stop the download; it then fails as stopped.
    virtual bool receive(QByteArrayView chunk) = 0;
};

// Where the updater's bytes come from: the appcast feed and the packages it
// names. Failures throw UpdateTransportError. GUI thread only.
class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    virtual QCoro::Task<QByteArray> fetchFeed(QUrl url) = 0;
    // The sink must outlive the returned task.
    virtual QCoro::Task<> download(QUrl url, UpdateDownloadSink& sink) = 0;
};
