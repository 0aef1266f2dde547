/*
 * Stores the open edits as one compact JSON object and reads them back. write() creates the folder
 * and then hands the encoded bytes to a durable write; read() opens the file, checks what it
 * opened, reads a bounded number of bytes and passes them to decode(). Decoding is all or nothing,
 * so one bad draft refuses the whole list. The object keeps a path and a borrowed FileOps, which
 * must outlive it.
 */
#include "core/OpenEditDraftFile.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PrivateFolder.h"
#include "core/StoredJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// encode and decode share these names, so changing one makes files already on disk unreadable.
constexpr QStringView kFormatKey = u"format";
constexpr QStringView kVersionKey = u"version";
constexpr QStringView kDraftsKey = u"drafts";
constexpr QStringView kNoteKey = u"noteID";
constexpr QStringView kEditKey = u"edit";
constexpr QStringView kTextKey = u"text";

OpenEditDraft draftFromJson(const QJsonObject& object) {
    OpenEditDraft draft;
    draft.noteID = StoredJson::requireUuid(object, kNoteKey);
    const std::optional<OpenEditKind> edit = StoredJson::readEnum<OpenEditKind>(object, kEditKey, openEditKindFromRaw);
    // The struct has a default editor, which must not stand in for a field that is absent.
    if (!edit)
        throw StoredJsonError(kEditKey.toString(), u"missing"_s);
    draft.edit = *edit;
    draft.text = StoredJson::requireString(object, kTextKey);
    if (draft.noteID.isNull())
        throw StoredJsonError(kNoteKey.toString(), u"null UUID"_s);
    return draft;
}

} // namespace

OpenEditDraftFile::OpenEditDraftFile(FileOps& files, QString path) : m_files(&files), m_path(std::move(path)) {}

QString OpenEditDraftFile::pathInStateFolder(const QString& stateFolder) {
    return stateFolder + u'/' + kFileName.toString();
}

QByteArray OpenEditDraftFile::encode(const QList<OpenEditDraft>& drafts) {
    QJsonArray list;
    for (const OpenEditDraft& draft : drafts) {
        QJsonObject object;
        StoredJson::put(object, kNoteKey, draft.noteID);
        StoredJson::put(object, kEditKey, rawText(draft.edit).toString());
        StoredJson::put(object, kTextKey, draft.text);
        list.append(object);
    }
    QJsonObject document;
    StoredJson::put(document, kFormatKey, kFormat.toString());
    StoredJson::put(document, kVersionKey, qint64(kVersion));
    StoredJson::put(document, kDraftsKey, list);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<QList<OpenEditDraft>> OpenEditDraftFile::decode(const QByteArray& bytes, QString* problem) {
    // Callers may pass no problem pointer, so each refusal goes through this one check.
    const auto refuse = [problem](const QString& why) -> std::optional<QList<OpenEditDraft>> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(u"not JSON"_s);
    if (!document.isObject())
        return refuse(u"not a JSON object"_s);
    const QJsonObject root = document.object();
    try {
        // An absent marker is refused as well, since an empty optional never equals a value; the
        // version check below works the same way.
        if (StoredJson::readString(root, kFormatKey) != kFormat.toString())
            return refuse(u"another format"_s);
        if (StoredJson::readInt64(root, kVersionKey) != kVersion)
            return refuse(u"another version"_s);
        const std::optional<QJsonArray> list = StoredJson::readArray(root, kDraftsKey);
        if (!list)
            return refuse(u"no drafts"_s);
        QList<OpenEditDraft> drafts;
        for (const QJsonValue& value : *list) {
            if (!value.isObject())
                return refuse(u"a draft that is no object"_s);
            drafts.append(draftFromJson(value.toObject()));
        }
        return drafts;
    } catch (const StoredJsonError& error) {
        // Only the name of the field is reported, which keeps the typed words out of the problem
        // text.
        return refuse(u"bad field %1"_s.arg(error.key()));
    }
}

int OpenEditDraftFile::write(const QList<OpenEditDraft>& drafts) const {
    const int folderError = createFolderWithParents(*m_files, QFileInfo(m_path).path(), kPrivateFolderMode);
    if (folderError != 0)
        return folderError;
    try {
        writeFileDurably(m_path, encode(drafts), *m_files);
    } catch (const DurableWriteError& error) {
        return error.errorNumber();
    } catch (const std::exception&) {
        // A failure that carries no errno still has to come back as nonzero, because 0 means the
        // drafts were written.
        return EIO;
    }
    return 0;
}

OpenEditDraftFile::Read OpenEditDraftFile::read() const {
    Read result;
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting for a writer if the path is a FIFO, which the type check below then turns away.
    const int fd =
        m_files->open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        // Copied at once, since later calls may overwrite errno. No file at all is an ordinary
        // start and keeps the default outcome, missing.
        const int openError = errno;
        if (openError == ENOENT)
            return result;
        result.outcome = Read::Outcome::damaged;
        result.problem = u"cannot open errno=%1"_s.arg(openError);
        return result;
    }
    const FileOpsDescriptor file(*m_files, fd);
    // From here on each early return means damaged and has to add just its problem; the outcome
    // changes only once decoding has succeeded.
    result.outcome = Read::Outcome::damaged;
    struct stat info {};
    // Asks the open descriptor and not the path, so the file that is checked is the one that is
    // read.
    if (m_files->fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problem = u"not a regular file"_s;
        return result;
    }
    if (info.st_size > kSizeLimit) {
        result.problem = u"too large"_s;
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    // One byte more than the limit is requested so that a file that grew after fstat shows up as
    // too large instead of being cut off at the limit and parsed.
    const int readError = readUpTo(*m_files, fd, kSizeLimit + 1, bytes);
    if (readError != 0) {
        result.problem = u"cannot read errno=%1"_s.arg(readError);
        return result;
    }
    if (bytes.size() > kSizeLimit) {
        result.problem = u"too large"_s;
        return result;
    }
    std::optional<QList<OpenEditDraft>> drafts = decode(bytes, &result.problem);
    if (!drafts)
        return result;
    result.outcome = Read::Outcome::drafts;
    result.drafts = std::move(*drafts);
    return result;
}

int OpenEditDraftFile::remove() const {
    if (m_files->unlink(QFile::encodeName(m_path).constData()) == 0)
        return 0;
    const int error = errno;
    // A file that is already gone is the state the caller wanted, so it counts as success.
    return error == ENOENT ? 0 : error;
}
