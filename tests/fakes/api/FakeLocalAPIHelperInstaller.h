/*
 * Puts real symbolic links on disk at the two paths the test supplies, both aimed at the helper
 * path. An install replaces whatever file or link is at the full command path, but leaves the
 * short alias alone when something else holds it.
 */
#pragma once

#include "api/LocalAPIHelperInstaller.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

// Links the commands in a folder of the test's own, as the real installer
// does, or fails as a test says. Counts its installs.
class FakeLocalAPIHelperInstaller final : public LocalAPIHelperInstaller {
public:
    FakeLocalAPIHelperInstaller(LocalAPICommandLinks links, QString helperPath)
        : m_links(std::move(links)), m_helperPath(std::move(helperPath)) {}

    LocalAPICommandLinks commandLinks() const override { return m_links; }
    QString installedHelperPath() const override { return m_helperPath; }
    InstallOutcome install() override {
        ++installs;
        // The count has already gone up, so a failed install counts too. `failWith` is not
        // cleared, so installs keep failing until the test resets it.
        if (failWith)
            throw *failWith;
        // QFile::link does not overwrite an existing entry, so the old one has to go first.
        QFile::remove(m_links.fullCommandPath);
        QFile::link(m_helperPath, m_links.fullCommandPath);
        // A symlink is judged by its target, because exists() follows links and would miss a
        // dangling one. symLinkTarget() gives an absolute path, so `m_helperPath` must be absolute
        // to match.
        const bool aliasTaken = QFileInfo(m_links.shortAliasPath).isSymLink()
                                    ? QFileInfo(m_links.shortAliasPath).symLinkTarget() != m_helperPath
                                    : QFileInfo::exists(m_links.shortAliasPath);
        // On a repeated install the alias is already there and stays as it is, and it is still
        // reported as linked.
        if (!aliasTaken)
            QFile::link(m_helperPath, m_links.shortAliasPath);
        InstallOutcome outcome{{m_links.fullCommandPath}, aliasTaken};
        if (!aliasTaken)
            outcome.linkedPaths.append(m_links.shortAliasPath);
        return outcome;
    }

    std::optional<InstallError> failWith;
    int installs = 0;

private:
    LocalAPICommandLinks m_links;
    QString m_helperPath;
};
