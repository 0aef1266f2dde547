#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Starts a program that lives on by itself: nobody waits for it, and it
// outlives this process. Its standard input is the null device; its output
// goes where this process's goes.
class DetachedProcessLauncher {
public:
    virtual ~DetachedProcessLauncher() = default;
    // None when it started, else the error's description.
    virtual std::optional<QString> startDetached(const QString& program, const QStringList& arguments) = 0;
};

class QProcessDetachedLauncher final : public DetachedProcessLauncher {
public:
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override;
};
