#include "export/SubtitleExporter.h"

#include "library/record/Message.h"

#include <QFileInfo>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// A name that ends in one of these is a media file's name; its export files
// carry their own extension instead.
bool isMediaExtension(const QString& extension) {
    static const QStringList kMediaExtensions{u"mp3"_s, u"mp4"_s,  u"m4a"_s, u"wav"_s, u"mov"_s,
                                              u"aiff"_s, u"flac"_s, u"m4v"_s, u"avi"_s, u"mkv"_s,
                                              u"webm"_s, u"caf"_s, u"aac"_s};
    return kMediaExtensions.contains(extension.toLower());
}

// The part after the last "." of the last path component; empty when the
// component has none (a leading dot names a hidden file, not an extension).
QString pathExtension(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString component = name.mid(slash + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return component.mid(dot + 1);
}

QString withoutExtension(const QString& name) {
    const QString extension = pathExtension(name);
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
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
    if (isMediaExtension(pathExtension(name)))
        name = withoutExtension(name);
    name.replace(u'/', u'-');
    name.replace(u':', u'.');
    return name;
}

QString suggestedFileName(const Message& note, const QString& path) {
    const QString base = baseFileName(note);
    const QString extension = pathExtension(path);
    return extension.isEmpty() ? base : base + u'.' + extension;
}

} // namespace SubtitleExporter
