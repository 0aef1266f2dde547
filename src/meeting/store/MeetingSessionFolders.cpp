/*
 * Names, creates and resolves the folders of the meetings tree, and reads the deletion markers
 * beside them. A new session's name is turned into a slug, placed under its day folder and created
 * there. The containment checks rest on canonicalMeetingPath: both sides are resolved before they
 * are compared, so links cannot make an outside path look like an inside one. File calls go
 * through FileOps, and errno is read straight after a failed call, before another call can change
 * it.
 */
#include "meeting/store/MeetingSessionFolders.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "core/Redaction.h"
#include "core/ScalarCategories.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingDiscardTombstone.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counted in user-perceived characters, so the name can take more bytes than this. With an id the
// slug has at most 50 + 1 + 8 = 59 of them.
constexpr qsizetype kSessionSlugCharacters = 50;
constexpr qsizetype kSessionSlugIdDigits = 8;

// Both types are 16-bit units, so the text is viewed in place; the pointer holds only while `text`
// lives unchanged.
const UChar* sessionSlugUChars(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Full case mapping in the root locale: "ΣΑΣ" ends in a final sigma and "İ"
// keeps its dot as a combining mark whatever language the user runs, which
// QString::toLower's simple mapping does not give.
QString sessionSlugLowerCase(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The first call only measures, so a buffer overflow is its expected answer. The result can be
    // longer than the input: "İ" is one unit and becomes two.
    const int32_t length = u_strToLower(nullptr, 0, sessionSlugUChars(text), int32_t(text.size()), "", &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return text.toLower();
    QString lowered(length, Qt::Uninitialized);
    // ICU does nothing when handed a status that already holds a failure, so the overflow must be
    // cleared before the real call.
    status = U_ZERO_ERROR;
    u_strToLower(reinterpret_cast<UChar*>(lowered.data()), length, sessionSlugUChars(text), int32_t(text.size()), "",
                 &status);
    return U_FAILURE(status) ? text.toLower() : lowered;
}

QString sessionSlugComposed(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be closed.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return text;
    const int32_t length = unorm2_normalize(nfc, sessionSlugUChars(text), int32_t(text.size()), nullptr, 0, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return text;
    QString composed(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    unorm2_normalize(nfc, sessionSlugUChars(text), int32_t(text.size()), reinterpret_cast<UChar*>(composed.data()),
                     length, &status);
    return U_FAILURE(status) ? text : composed;
}

QString sessionSlugKeptScalars(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t scalar = text.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is judged and copied as one scalar, so a letter outside the basic plane
        // is not split.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        // Blanks are not merged: two in a row give "--". Slashes and dots are dropped, so a name
        // cannot add a path level.
        if (scalar == U' ')
            kept += u'-';
        else if (scalar == U'-' || isLetterMarkOrNumberScalar(scalar))
            kept += QStringView(text).mid(i, width);
        i += width;
    }
    return kept;
}

QString absoluteMeetingPath(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
}

// Walks up until realpath succeeds, then puts the missing names back. If "/m" links to "/data/m"
// and "/m/day/new" does not exist yet, "/m/day" and then "/m" are tried, and the result is
// "/data/m/day/new".
std::optional<QString> canonicalAbsoluteMeetingPath(const QString& path, FileOps& ops) {
    const QByteArray native = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (ops.realpath(native.constData(), resolved))
        return QFile::decodeName(resolved);
    // Only a missing component may be worked around; a loop or a denied lookup leaves the real
    // location unknown.
    if (errno != ENOENT)
        return std::nullopt;
    // Something by this name that realpath cannot follow is a dangling link:
    // where it leads is unknown, so no canonical form can vouch for it.
    struct stat info {};
    if (ops.lstat(native.constData(), &info) == 0)
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<QString> parent =
        canonicalAbsoluteMeetingPath(slash == 0 ? u"/"_s : path.left(slash), ops);
    if (!parent)
        return std::nullopt;
    // Cleaning removes the doubled slash that joining below "/" produces, and any "." or ".."
    // among the missing names.
    return QDir::cleanPath(*parent + u'/' + path.mid(slash + 1));
}

} // namespace

QString meetingSessionFolderSlug(const QString& name, const std::optional<QUuid>& sessionID) {
    // Composing comes last because lower-casing and dropping characters can both leave a letter
    // and its mark side by side.
    const QString composed = sessionSlugComposed(sessionSlugKeptScalars(sessionSlugLowerCase(name)));
    QString slug = leadingUserPerceivedCharacters(composed, kSessionSlugCharacters).toString();
    if (slug.isEmpty())
        slug = u"meeting"_s;
    // The id is added after the cut, so a long name cannot push it out: "Team Sync!" with an id
    // starting 1a2b3c4d gives "team-sync-1a2b3c4d".
    if (sessionID)
        slug += u'-' + StoredJson::uuidFileNameText(*sessionID).left(kSessionSlugIdDigits);
    return slug;
}

QString loggableSessionFolder(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(u'/');
    const QString name = folder.mid(slash + 1);
    // A bare name has no place to show, and a folder directly below "/" keeps just the slash.
    const QString place = slash > 0 ? redactedPath(folder.left(slash)) + u'/' : folder.left(slash + 1);
    return place + u'[' + textLengthAndHash(name) + u']';
}

// The zone decides the day: 23:30 UTC falls on the next day in a zone one hour ahead.
QString meetingDayFolderName(const QDateTime& date, const QTimeZone& zone) {
    // The C locale: the folder name is the same digits whatever the user's language.
    return QLocale::c().toString(date.toTimeZone(zone), u"yyyy-MM-dd");
}

int createMeetingFolderWithParents(const QString& path, FileOps& ops) {
    return createFolderWithParents(ops, path, kMeetingFolderMode);
}

std::optional<QString> createSessionFolder(const QString& meetingsFolder, const QString& name, const QDateTime& date,
                                           const std::optional<QUuid>& sessionID, const QTimeZone& zone,
                                           FileOps& ops) {
    const QString day = QDir(meetingsFolder).filePath(meetingDayFolderName(date, zone));
    const QString slug = meetingSessionFolderSlug(name, sessionID);
    if (const int error = createMeetingFolderWithParents(day, ops); error != 0) {
        logLine(u"MeetingStorage", u"Failed to create folder: "_s + errnoName(error));
        return std::nullopt;
    }
    // A day folder that is a link would put the session outside the meetings
    // folder, where no lookup, scan or deletion ever looks (their walks do
    // not follow links): its meeting would be lost to them.
    struct stat dayInfo {};
    if (ops.lstat(QFile::encodeName(day).constData(), &dayInfo) != 0 || !S_ISDIR(dayInfo.st_mode)) {
        logLine(u"MeetingStorage", u"Failed to create folder: "_s + errnoName(ENOTDIR));
        return std::nullopt;
    }
    const QString folder = day + u'/' + slug;
    const QByteArray native = QFile::encodeName(folder);
    // lstat: a link left at the name, even a dangling one, is something there.
    struct stat info {};
    if (ops.lstat(native.constData(), &info) == 0) {
        logLine(u"MeetingStorage", u"Refusing to reuse existing session folder: "_s + loggableSessionFolder(slug));
        return std::nullopt;
    }
    // The lookup above gives the clearer log line, but this call settles a race: mkdir fails if
    // another creator made the folder in between.
    if (ops.mkdir(native.constData(), kMeetingFolderMode) != 0) {
        // Saved first, because building the log line may change errno.
        const int error = errno;
        logLine(u"MeetingStorage", u"Failed to create folder: "_s + errnoName(error));
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> canonicalMeetingPath(const QString& path, FileOps& ops) {
    // The system calls would stop at a NUL and resolve a shorter path than the one given.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    return canonicalAbsoluteMeetingPath(absoluteMeetingPath(path), ops);
}

std::optional<QString> resolveSessionFile(const QString& relativePath, const QString& folder, FileOps& ops) {
    // The ".." test covers the whole name, so "a..b" is refused too.
    if (relativePath.isEmpty() || relativePath.contains(u'/') || relativePath.contains(u"..") ||
        relativePath.contains(QChar(u'\0')))
        return std::nullopt;
    const std::optional<QString> resolvedFolder = canonicalMeetingPath(folder, ops);
    if (!resolvedFolder)
        return std::nullopt;
    const std::optional<QString> resolvedFile = canonicalMeetingPath(folder + u'/' + relativePath, ops);
    // A link to another file directly in the folder passes and gives its target. "." fails here,
    // since it resolves to the folder itself.
    if (!resolvedFile || PathParts::parentFolder(*resolvedFile) != *resolvedFolder)
        return std::nullopt;
    return resolvedFile;
}

bool isSafeDiscardDirectory(const QString& folder, const QString& root, FileOps& ops) {
    struct stat info {};
    // lstat: a link to a folder is not the folder.
    if (ops.lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The root is resolved too, so a meetings folder reached through a link still matches its own
    // marker folder.
    const std::optional<QString> resolvedFolder = canonicalMeetingPath(folder, ops);
    const std::optional<QString> resolvedRoot = canonicalMeetingPath(root, ops);
    return resolvedFolder && resolvedRoot && PathParts::parentFolder(*resolvedFolder) == *resolvedRoot &&
           PathParts::fileNameOf(*resolvedFolder) == QStringView(kMeetingDiscardFolderName);
}

// Callers must keep `damaged` apart from `missing`: only the latter says that no tombstone was
// found.
MeetingDiscardMarkerState readDiscardMarker(const QString& root, const QUuid& sessionID, FileOps& ops) {
    const QString markerFolder = root + u'/' + QString::fromUtf16(kMeetingDiscardFolderName);
    struct stat info {};
    // When the marker folder is absent the code goes on, and the tombstone lookup below then fails
    // with ENOENT and answers `missing`.
    if (ops.lstat(QFile::encodeName(markerFolder).constData(), &info) == 0) {
        if (!isSafeDiscardDirectory(markerFolder, root, ops))
            return MeetingDiscardMarkerState::damaged();
    } else if (errno != ENOENT) {
        // A marker folder whose presence cannot be told might hold this
        // session's tombstone; reading it as absent could bring a deleted
        // meeting back.
        return MeetingDiscardMarkerState::damaged();
    }
    const QString path = meetingDiscardTombstonePath(root, sessionID);
    if (ops.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? MeetingDiscardMarkerState::missing() : MeetingDiscardMarkerState::damaged();
    std::optional<MeetingDiscardTombstone> tombstone = readMeetingDiscardTombstoneFile(path, ops);
    // The id inside must match as well as the file name, so a tombstone copied under another
    // session's name does not count for it.
    if (!tombstone || tombstone->sessionID != sessionID)
        return MeetingDiscardMarkerState::damaged();
    return MeetingDiscardMarkerState::valid(std::move(*tombstone));
}
