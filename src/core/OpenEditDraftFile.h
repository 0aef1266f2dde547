#pragma once

#include "core/OpenEditDraft.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class FileOps;

// The file in which a forced exit leaves the drafts of the edits that were
// open, for the next start to give back: one JSON object that names its own
// format, so that nothing else is ever read as drafts.
class OpenEditDraftFile {
public:
    static constexpr QStringView kFileName = u"open-edit-drafts.json";
    static constexpr QStringView kFormat = u"murmurscribe.openEditDrafts";
    static constexpr int kVersion = 1;
    // A file larger than this is no file of ours.
    static constexpr qint64 kSizeLimit = 64 * 1024 * 1024;

    struct Read {
        enum class Outcome { missing, drafts, damaged };
        Outcome outcome = Outcome::missing;
        QList<OpenEditDraft> drafts;
        // Why a damaged file was refused, free of its content.
        QString problem;
    };

    OpenEditDraftFile(FileOps& files, QString path);

    // "<stateFolder>/open-edit-drafts.json".
    static QString pathInStateFolder(const QString& stateFolder);
    const QString& path() const { return m_path; }

    // Any thread: creates the folder (mode 0700) when missing and replaces
    // the file durably (mode 0600). 0, or the errno of the step that
    // failed; the file then keeps what it held.
    int write(const QList<OpenEditDraft>& drafts) const;
    Read read() const;
    // 0, also when there was no file; or the errno.
    int remove() const;

    static QByteArray encode(const QList<OpenEditDraft>& drafts);
    // None unless the bytes are exactly a file of this format: its marker and
    // version, and every draft whole (an id, a known editor, a text).
    static std::optional<QList<OpenEditDraft>> decode(const QByteArray& bytes, QString* problem = nullptr);

private:
    FileOps* m_files;
    QString m_path;
};
