#pragma once

#include "models/VirevidModelRedownloads.h"

#include <QCoro/QCoroTimer>
#include <QList>

#include <chrono>
#include <exception>
#include <functional>

// A re-download as a test scripts it: records each request, runs
// `onRequest`, then answers `result` or throws `error` when set; with
// `deferAnswer`, only on a later turn of the event loop.
class FakeVirevidModelRedownloads final : public VirevidModelRedownloads {
public:
    QList<VirevidModel> requests;
    std::function<void()> onRequest;
    bool result = true;
    std::exception_ptr error;
    bool deferAnswer = false;
    int answered = 0;

    QCoro::Task<bool> redownloadVirevidModel(VirevidModel model) override;
};
