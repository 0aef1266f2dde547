#pragma once

#include "platform/process/DetachedProcessLauncher.h"

#include <QList>

// Records every start and starts nothing; a scripted failure is answered
// with its description.
class FakeDetachedProcessLauncher final : public DetachedProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override {
        starts.append(Start{program, arguments});
        return failure;
    }
    QList<Start> starts;
    std::optional<QString> failure;
};
