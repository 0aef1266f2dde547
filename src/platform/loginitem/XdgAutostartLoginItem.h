#pragma once

#include "platform/loginitem/LoginItemService.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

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

    // What the failures of writeEntryFile name ("autostart entry",
    // "autostart folder").
    struct EntryNouns {
        QString entry;
        QString folder;
    };
    // Writes `contents` as `fileName` in `folder` (made when missing) so that
    // a reader finds the old entry or the new one whole: a hidden temporary
    // of `mode` beside it, fsynced, renamed over it, the folder fsynced.
    // Throws LoginItemError ("cannot write the <entry>: EIO").
    static void writeEntryFile(const QString& folder, const QString& fileName, const QByteArray& contents, mode_t mode,
                               const EntryNouns& nouns);

private:
    QString m_executablePath;
    QString m_folder;
};
