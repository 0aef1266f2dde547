#pragma once

#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"

#include <QCoro/QCoroTask>

#include <memory>

// What a capture manager's start asks around it, answered the easy way:
// access granted, one output, the meeting app playing.
class GrantedScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override { return true; }
    bool request() const override { return true; }
    bool openSettings() const override { return false; }
};

class OneMeetingAppContent final : public SystemAudioSource {
public:
    QCoro::Task<SystemAudioShareableContent> shareableContent() override {
        SystemAudioShareableContent content;
        content.displays = {QStringLiteral("default")};
        content.applications = {{QStringLiteral("us.zoom.xos"), 42}};
        co_return content;
    }
    std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup&, SystemAudioStreamDelegate&) override {
        return nullptr;
    }
};
