#pragma once

#include "api/protocol/APIEnvelope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringView>

// The six record and meeting methods go to recording control, which answers
// them even when the app state is gone. Until recording control is built
// there is no relay: the six are unknown methods.
class LocalApiRecordingRelay {
public:
    virtual ~LocalApiRecordingRelay() = default;
    virtual bool handlesMethod(QStringView method) const = 0;
    // One encoded reply line; never throws.
    virtual QCoro::Task<QByteArray> handleRecordingMethod(const LocalApiRequest& request) = 0;
};

class NullLocalApiRecordingRelay final : public LocalApiRecordingRelay {
public:
    bool handlesMethod(QStringView) const override { return false; }
    QCoro::Task<QByteArray> handleRecordingMethod(const LocalApiRequest&) override { co_return QByteArray(); }
};
