#pragma once

#include "api/LocalAPIHelperInstaller.h"

#include <QString>
#include <QStringList>

#include <optional>

class FileOps;

// Keeps a copy of the build's command-line helper in the user's data folder
// and links the user's own commands to it with symlink(2): no shell, no
// administrator rights, nothing outside the user's home.
class SymlinkLocalAPIHelperInstaller final : public LocalAPIHelperInstaller {
public:
    struct Paths {
        // Where the program's build or package keeps the helper, first found wins.
        QStringList shippedHelperCandidates;
        // The copy the links point to: "<data folder>/Murmurscribe/bin/murmurscribe".
        QString installedHelperPath;
        LocalAPICommandLinks links;
    };

    explicit SymlinkLocalAPIHelperInstaller(Paths paths);

    // Beside the running executable, or in the installed package's
    // "libexec/murmurscribe"; the copy in $XDG_DATA_HOME; the links in
    // "~/.local/bin".
    static Paths pathsForApplication();

    LocalAPICommandLinks commandLinks() const override { return m_paths.links; }
    QString installedHelperPath() const override { return m_paths.installedHelperPath; }
    InstallOutcome install() override;

    // The shipped helper; none when the build or package has none.
    static std::optional<QString> shippedHelperPath(const Paths& paths);
    // Refreshes the copy when the shipped helper differs from it in size or
    // modification time: through a temporary file beside it, fsynced and
    // renamed over it, so a failure leaves the old copy. Logs a replacement
    // or a failure, nothing when the copy is current. Any thread.
    static void syncHelperCopy(const Paths& paths, FileOps& files);

private:
    Paths m_paths;
};
