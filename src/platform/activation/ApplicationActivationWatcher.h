#pragma once

#include <QObject>
#include <QString>

// Another application became the active one, on the thread that made the
// watcher. `processId` is that application's process, 0 when its window
// names none. This process's own windows never count, and a change between
// two windows of the same application is no new activation.
class ApplicationActivationWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ApplicationActivationWatcher() override = default;

Q_SIGNALS:
    void otherApplicationActivated(qint64 processId);
};

// Where there is no X server to ask (offscreen, Wayland): nothing arrives,
// which the constructor logs once.
class NullApplicationActivationWatcher final : public ApplicationActivationWatcher {
    Q_OBJECT
public:
    explicit NullApplicationActivationWatcher(const QString& platformName, QObject* parent = nullptr);
};
