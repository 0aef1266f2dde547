/*
 * Derives the file names, MIME types and dialog filters for a note's exports. Names begin with the
 * note's title, original file name or time and gain an extension from the format's raw text; a
 * path the user chose goes through one extension rule that all formats share. Types are found in
 * the system's MIME database by asking for a made-up file name, so the filters a dialog shows
 * depend on the database installed, with plain text or generic data as the last resort.
 */
#include "export/SubtitleExporter.h"

#include "library/record/Message.h"

#include <QMimeDatabase>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// A name that ends in one of these is a media file's name; its export files
// carry their own extension instead.
bool isMediaExtension(const QString& extension) {
    static const QStringList kMediaExtensions{u"mp3"_s, u"mp4"_s,  u"m4a"_s, u"wav"_s, u"mov"_s,
                                              u"aiff"_s, u"flac"_s, u"m4v"_s, u"avi"_s, u"mkv"_s,
                                              u"webm"_s, u"caf"_s, u"aac"_s};
    // The list is in lower case, so "MP3" has to be lowered before the lookup.
    return kMediaExtensions.contains(extension.toLower());
}

// The part after the last "." of the last path component; empty when the
// component has none (a leading dot names a hidden file, not an extension).
QString pathExtension(const QString& name) {
    // Cutting at the slash first keeps a dot in a folder's name out of it: "v1.2/talk" has no
    // extension. Without a slash the index is -1 and the whole name is the component.
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString component = name.mid(slash + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return component.mid(dot + 1);
}

QString withoutExtension(const QString& name) {
    const QString extension = pathExtension(name);
    // The further 1 is the dot: "talk.mp3" keeps 8 - 3 - 1 = 4 characters. A name that ends in a
    // bare dot has an empty extension and stays whole.
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

// The first type the database gives for a file of that extension that is
// a kind of `parent`; invalid when none is.
QMimeType exportTypeOfExtension(const QString& extension, const QString& parent) {
    // Matches by name alone, so no such file has to exist. Several types can claim one extension,
    // hence the loop.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(u"export."_s + extension);
    for (const QMimeType& type : types) {
        if (type.inherits(parent))
            return type;
    }
    return QMimeType();
}

QMimeType exportPlainTextType() {
    return QMimeDatabase().mimeTypeForName(u"text/plain"_s);
}

// The extension rule of both formats' kinds: `dropsTxt` tells whether a
// ".txt" the user left on the name gives way to the format's extension.
QString exportPathWithExtension(const QString& path, const QString& raw, bool dropsTxt) {
    // `raw` must be in lower case, as it is compared with a lowered extension.
    const QString extension = pathExtension(path).toLower();
    if (extension == raw)
        return path;
    QString fixed = path;
    if (extension == u"txt"_s && dropsTxt)
        fixed = withoutExtension(path);
    // Dropping ".txt" can uncover the right extension: "talk.srt.txt" becomes "talk.srt" and is
    // returned here, not as "talk.srt.srt". "talk.v2" gets past both checks and becomes
    // "talk.v2.srt".
    if (pathExtension(fixed).toLower() == raw)
        return fixed;
    return fixed + u'.' + raw;
}

} // namespace

namespace SubtitleExporter {

QString baseFileName(const Message& note) {
    QString name;
    if (note.title() && !note.title()->isEmpty())
        name = *note.title();
    else if (note.originalFilename() && !note.originalFilename()->isEmpty())
        name = *note.originalFilename();
    else
        name = u"Transcript "_s + note.timestamp();
    // Runs before colons become dots, so a title "Take:mp3" ends as "Take.mp3" and is not cut to
    // "Take". Other endings stay, as in "Plan 1.2".
    if (isMediaExtension(pathExtension(name)))
        name = withoutExtension(name);
    // A slash left in the name would be read as a folder once the name is part of a path.
    name.replace(u'/', u'-');
    name.replace(u':', u'.');
    return name;
}

QString suggestedFileName(const Message& note, const QString& path) {
    const QString base = baseFileName(note);
    const QString extension = pathExtension(path);
    return extension.isEmpty() ? base : base + u'.' + extension;
}

QMimeType contentType(TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::text: return exportPlainTextType();
    case TranscriptExportFormat::markdown: {
        const QMimeType markdown = exportTypeOfExtension(u"md"_s, u"text/plain"_s);
        return markdown.isValid() ? markdown : exportPlainTextType();
    }
    case TranscriptExportFormat::word: return docxContentType();
    case TranscriptExportFormat::srt: return subtitleContentType(SubtitleFileFormat::srt);
    case TranscriptExportFormat::vtt: return subtitleContentType(SubtitleFileFormat::vtt);
    }
    return exportPlainTextType();
}

QMimeType subtitleContentType(SubtitleFileFormat format) {
    const QString extension = subtitleFileFormatRawText(format);
    QMimeType type = exportTypeOfExtension(extension, u"text/plain"_s);
    if (!type.isValid())
        type = exportTypeOfExtension(extension, u"application/octet-stream"_s);
    return type.isValid() ? type : exportPlainTextType();
}

QStringList saveFilterGlobs(TranscriptExportFormat format) {
    const QString own = u"*."_s + transcriptExportFormatRawText(format);
    QStringList globs{own};
    // After a fallback to plain text these include that type's own patterns, such as "*.txt";
    // ensureExtension later turns a "talk.txt" chosen that way into "talk.srt".
    for (const QString& glob : contentType(format).globPatterns()) {
        if (glob.compare(own, Qt::CaseInsensitive) != 0)
            globs.append(glob);
    }
    return globs;
}

QString saveNameFilter(TranscriptExportFormat format) {
    const QMimeType type = contentType(format);
    const QString description = type.comment().isEmpty() ? transcriptExportFormatDisplayName(format) : type.comment();
    return description + u" ("_s + saveFilterGlobs(format).join(u' ') + u')';
}

QString proposedFileName(const QString& baseName, TranscriptExportFormat format) {
    return baseName + u'.' + transcriptExportFormatRawText(format);
}

QString ensureExtension(const QString& path, TranscriptExportFormat format) {
    return exportPathWithExtension(path, transcriptExportFormatRawText(format), format != TranscriptExportFormat::text);
}

QString ensureSubtitleExtension(const QString& path, SubtitleFileFormat format) {
    return exportPathWithExtension(path, subtitleFileFormatRawText(format), true);
}

QString translatedSubtitleFileName(const QString& baseName, SubtitleFileFormat format,
                                   const std::optional<QString>& languageCode) {
    QString name = baseName;
    // The code goes before the last dot, so ensureSubtitleExtension still sees the subtitle
    // extension and leaves the name alone.
    if (languageCode && !languageCode->isEmpty())
        name += u'.' + *languageCode;
    return name + u'.' + subtitleFileFormatRawText(format);
}

} // namespace SubtitleExporter

QMimeType docxContentType() {
    // A static local is initialized once, even with several threads calling; a later change to the
    // MIME database is not noticed while the program runs.
    static const QMimeType type = [] {
        const QMimeDatabase database;
        const QMimeType word =
            database.mimeTypeForName(u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s);
        if (word.isValid())
            return word;
        const QMimeType byExtension = exportTypeOfExtension(u"docx"_s, u"application/octet-stream"_s);
        if (byExtension.isValid())
            return byExtension;
        return database.mimeTypeForName(u"application/octet-stream"_s);
    }();
    return type;
}
