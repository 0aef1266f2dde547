#pragma once

#include "platform/loginitem/LoginItemService.h"

#include <QString>

// The login item as an XDG autostart entry, "murmurscribe.desktop" in the
// user's autostart folder. The desktop session holds the registration; this
// class only reads, writes and removes the entry. Safe to use from any thread.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // executablePath: the program the entry starts (absolute).
    // autostartFolder: empty for the user's ($XDG_CONFIG_HOME/autostart).
    explicit XdgAutostartLoginItem(QString executablePath, QString autostartFolder = {});

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;

    // The Exec value for a program path, quoted so that it always reads back
    // as exactly one argument.
    static QString execValueFor(const QString& programPath);

private:
    QString m_executablePath;
    QString m_folder;
};
