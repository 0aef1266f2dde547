#pragma once

#include "platform/instance/SingleInstance.h"

#include <QList>
#include <QStringList>

// Scripts whether this process is the primary instance and records what a
// second launch forwarded; the emit helpers play requests from outside.
class FakeSingleInstance final : public SingleInstance {
public:
    using SingleInstance::SingleInstance;

    bool claim() override {
        ++claimCalls;
        return isPrimary;
    }
    bool forwardToPrimary(const QStringList& fileURIs) override {
        forwarded.append(fileURIs);
        setForwardFailure(primaryAnswers ? QString() : QStringLiteral("scripted_failure"));
        return primaryAnswers;
    }

    bool forwardActionToPrimary(const QString& actionId) override {
        forwardedActions.append(actionId);
        setForwardFailure(primaryAnswers ? QString() : QStringLiteral("scripted_failure"));
        return primaryAnswers;
    }
    void serveDesktopActions(DesktopActionRunner runner) override { actionRunner = std::move(runner); }

    void emitActivate() { Q_EMIT activateRequested(); }
    // File URIs, as a real instance emits them.
    void emitOpen(const QStringList& fileURIs) { Q_EMIT openRequested(fileURIs); }
    void emitQuit() { Q_EMIT quitRequested(); }
    void emitAction(const QString& actionId) { Q_EMIT actionRequested(actionId); }

    bool isPrimary = true;
    bool primaryAnswers = true;
    int claimCalls = 0;
    QList<QStringList> forwarded;
    QStringList forwardedActions;
    DesktopActionRunner actionRunner;
};
