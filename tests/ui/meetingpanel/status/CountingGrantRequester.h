#pragma once

#include "meeting/settings/ScreenRecordingGrantRequester.h"

#include <QObject>

#include <vector>

// A settings object that records the grant requests it is asked for, and
// whether each came with a completion.
class CountingGrantRequester final : public QObject, public ScreenRecordingGrantRequester {
    Q_OBJECT

public:
    struct Request {
        ScreenRecordingGrantEntry entry;
        bool hasCompletion;
    };
    std::vector<Request> requests;

    void requestScreenRecordingGrant(ScreenRecordingGrantEntry entry, Completion completion) override {
        requests.push_back({entry, static_cast<bool>(completion)});
    }
};
