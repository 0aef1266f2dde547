#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <functional>

// What the inserters ask of the Accessibility grant: the live check, and
// typing into the application in front. The Accessibility manager provides
// it. GUI thread.
class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;
    // The live answer, asked without a prompt; the published flag follows.
    virtual bool checkAccessibilityPermission() = 0;
    // Types `text` character by character (grapheme clusters) while the
    // application of `targetProcessID` is frontmost; `onFirstKeystroke` runs
    // once after the first character. True when every character was posted
    // (also for an empty text).
    virtual QCoro::Task<bool> typeText(QString text, qint32 targetProcessID,
                                       std::function<void()> onFirstKeystroke) = 0;
};
