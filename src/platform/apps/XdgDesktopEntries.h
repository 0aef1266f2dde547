#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// An installed application's desktop entry, as the watcher names a process.
struct DesktopEntry {
    // The desktop-file id: the path below "applications" with "/" as "-",
    // without ".desktop".
    QString id;
    // The entry's Name; empty when it has none.
    QString name;
    bool operator==(const DesktopEntry&) const = default;
};

// The desktop entries of the XDG data folders, found by the executable their
// Exec line starts: the files are only read as text, nothing is run. Folders
// earlier in the list win, as the XDG rules have it, and within one folder
// the ids in sorted order. Entries of terminal programs and of launchers
// (a shell, env) name nothing. Read on first use and again whenever one of the
// applications folders changed. Not thread-safe: one user at a time.
class XdgDesktopEntries final {
public:
    // The data folders in precedence order; their "applications" subfolders
    // are read.
    explicit XdgDesktopEntries(QStringList dataDirectories = defaultDataDirectories());

    // $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else
    // /usr/local/share and /usr/share).
    static QStringList defaultDataDirectories();

    // The entry whose Exec names an executable of that file name.
    std::optional<DesktopEntry> entryForExecutable(const QString& executableFileName);

    // Re-reads the entries when an applications folder changed since the
    // last read; true when it did.
    bool refreshIfChanged();

    // The file name of the program an Exec value starts ("tool" for
    // `"/opt/My Tool/tool" %U`); empty when there is none.
    static QString executableOfExec(const QString& exec);

private:
    struct FolderStamp {
        bool exists = false;
        QDateTime modified;
        bool operator==(const FolderStamp&) const = default;
    };
    std::vector<FolderStamp> stamps() const;
    void read();

    QStringList m_folders;
    std::vector<FolderStamp> m_stamps;
    bool m_read = false;
    QHash<QString, DesktopEntry> m_byExecutable;
};
