#pragma once

#include "recognition/BackendRunControl.h"

// Counts the cancellations the engines were asked for.
class FakeBackendRunControl final : public BackendRunControl {
public:
    void requestVirevidAbort() override { ++virevidAborts; }
    QCoro::Task<> cancelAppleSpeechActiveSession() override {
        ++appleSpeechCancellations;
        co_return;
    }

    int virevidAborts = 0;
    int appleSpeechCancellations = 0;
};
