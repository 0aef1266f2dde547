#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringList>

// Where the command-line helper's commands are linked: the user's own
// "~/.local/bin", which needs no administrator rights and is on the search
// path of most desktops.
struct LocalAPICommandLinks {
    // "<folder>/murmurscribe", always linked to the helper.
    QString fullCommandPath;
    // "<folder>/mq", linked only while nothing else has that name.
    QString shortAliasPath;

    static LocalAPICommandLinks inFolder(const QString& folder) {
        return {folder + QStringLiteral("/murmurscribe"), folder + QStringLiteral("/mq")};
    }
    static LocalAPICommandLinks forHome(const QString& home) {
        return inFolder(home + QStringLiteral("/.local/bin"));
    }
    bool operator==(const LocalAPICommandLinks&) const = default;
};

// Links the commands to the helper file the application keeps in its data
// folder. GUI thread; `install` runs to its end before it returns.
class LocalAPIHelperInstaller {
public:
    struct InstallOutcome {
        // The paths that now link to the helper, the full command first.
        QStringList linkedPaths;
        // The short alias was left alone: something else already has its name.
        bool mqSkippedBecauseTaken = false;
        bool operator==(const InstallOutcome&) const = default;
    };

    // A failed install. The message is written for the log and holds no
    // user content; `isUserCancelled` tells a refused confirmation apart.
    class InstallError final : public Error {
    public:
        InstallError(QString message, bool isUserCancelled)
            : Error(isUserCancelled ? QStringLiteral("cli_install_cancelled") : QStringLiteral("cli_install_failed"),
                    QString(), message),
              m_message(std::move(message)), m_isUserCancelled(isUserCancelled) {}
        const QString& message() const noexcept { return m_message; }
        bool isUserCancelled() const noexcept { return m_isUserCancelled; }

    private:
        QString m_message;
        bool m_isUserCancelled;
    };

    virtual ~LocalAPIHelperInstaller() = default;
    // The links the installer makes and the settings check.
    virtual LocalAPICommandLinks commandLinks() const = 0;
    // The helper file the links point to; nothing can be installed while no
    // file is there.
    virtual QString installedHelperPath() const = 0;
    // Links "murmurscribe" to the helper, and "mq" while that name is free,
    // then reads both links back. Throws InstallError when no helper file
    // exists or the full command does not link to it afterwards.
    virtual InstallOutcome install() = 0;
};

// Until the command-line helper ships there is no helper file, so nothing
// can be installed; the links are still where a later install puts them.
class NullLocalAPIHelperInstaller final : public LocalAPIHelperInstaller {
public:
    explicit NullLocalAPIHelperInstaller(LocalAPICommandLinks links) : m_links(std::move(links)) {}

    LocalAPICommandLinks commandLinks() const override { return m_links; }
    // No path, so no file is ever found there.
    QString installedHelperPath() const override { return {}; }
    InstallOutcome install() override {
        throw InstallError(QStringLiteral("no command-line helper in this build"), false);
    }

private:
    LocalAPICommandLinks m_links;
};
