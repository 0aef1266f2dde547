#pragma once

#include <QString>
#include <QStringList>

// Files the program ships with (cue sounds, manifests): the build's "data"
// folder beside the executable, or the installed share folder
// ("../../share/murmurscribe" from the installed "libexec/murmurscribe", or
// "../share/murmurscribe" from a "bin"), first found wins.
class ResourceLocator {
public:
    explicit ResourceLocator(const QString& executableFolder);

    // The path of the resource, empty when it is in neither place.
    QString locate(const QString& relativePath) const;
    const QStringList& folders() const { return m_folders; }

    // Beside the running executable.
    static ResourceLocator forApplication();

private:
    QStringList m_folders;
};
