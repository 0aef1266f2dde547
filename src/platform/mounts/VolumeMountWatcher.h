#pragma once

#include <QObject>
#include <QString>

// File systems mounted while the program runs: each new mount once, with its
// mount point, on the thread that made the watcher. Unmounts are not
// delivered.
class VolumeMountWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VolumeMountWatcher() override = default;

Q_SIGNALS:
    void volumeMounted(const QString& mountPoint);
};
