#pragma once

#include "platform/keyboard/KeyEventPoster.h"
#include "voicetyping/AccessibilityService.h"

#include <QStringList>

#include <functional>

// `granted` answers the check. `typeText` types through the given poster
// (so a test reads the characters there) while `frontmost` says the target
// is in front; without a poster it only records the texts.
class FakeAccessibilityService final : public AccessibilityService {
public:
    explicit FakeAccessibilityService(KeyEventPoster* poster = nullptr) : m_poster(poster) {}

    bool checkAccessibilityPermission() override {
        ++checkCount;
        return granted;
    }
    QCoro::Task<bool> typeText(QString text, qint32 targetProcessID,
                               std::function<void()> onFirstKeystroke) override;

    bool granted = true;
    int checkCount = 0;
    // Whether the target is in front before each character; by default yes.
    std::function<bool(qint32)> frontmost;
    QStringList typedTexts;

private:
    KeyEventPoster* m_poster;
};
