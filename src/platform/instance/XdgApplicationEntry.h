#pragma once

#include <QString>
#include <QStringList>

// The program's desktop entry in the user's applications folder, under the
// program's desktop file name: what file managers offer in "Open With" for
// the audio and video the import accepts, and what starts the program with
// the chosen files (Exec with %U, which hands over file URIs, so names that
// are no UTF-8 arrive with their bytes). The program keeps it current at
// each start; a write replaces the entry whole, never in place. Its desktop
// actions start and stop recordings and meetings through a later launch
// with --action=<id>, which hands the id to the running program.
class XdgApplicationEntry final {
public:
    // executablePath: the program the entry starts (absolute).
    // applicationsFolder: empty for the user's ($XDG_DATA_HOME/applications).
    XdgApplicationEntry(QString desktopFileName, QString executablePath, QString applicationsFolder = {});

    QString entryPath() const;
    // The entry's text for this program.
    QByteArray contents() const;
    // Writes the entry unless it already reads so. Throws LoginItemError
    // with the step and the errno name when it cannot.
    void keepCurrent() const;

    // A localised text as a desktop entry's string value: backslashes and
    // line breaks escaped, so a translation cannot add keys.
    static QString desktopEntryValue(const QString& text);

    // The media types offered: the audio and video the import takes.
    static const QStringList& offeredMimeTypes();

private:
    QString m_desktopFileName;
    QString m_executablePath;
    QString m_folder;
};
