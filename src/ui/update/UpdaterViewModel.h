/*
 * Exposes an updater to QML as three properties and a command, with no state besides the reference
 * to it.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Updater;

// The updater as the settings page reaches it.
class UpdaterViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(bool hasUpdateServer READ hasUpdateServer CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
public:
    explicit UpdaterViewModel(Updater& updater, QObject* parent = nullptr);

    Updater& updater() const { return m_updater; }
    // Read by a CONSTANT property, so QML bindings are not told if the answer changes later.
    bool hasUpdateServer() const;
    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    // Not owned: the updater must outlive this object, as a reference cannot show that its target
    // is gone.
    Updater& m_updater;
};
