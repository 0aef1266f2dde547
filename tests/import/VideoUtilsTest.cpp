#include "import/VideoUtils.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QUrl writtenFile(const TempDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
}

// The start of an MP4 file: a file-type box naming the ISO brand.
const QByteArray kMp4Start = QByteArray::fromHex("00000018") + "ftypisom" + QByteArray::fromHex("00000200")
                             + "isomiso2";

} // namespace

TEST(VideoUtils, knowsAVideoByItsExtensionItsTypeOrItsContent) {
    const TempDir folder;
    struct Case {
        QString name;
        QUrl url;
        bool isVideo;
    };
    const Case cases[] = {
        // The extension decides first, whatever the case and whether or
        // not the file exists.
        {u"capital MKV"_s, QUrl::fromLocalFile(folder.file(u"Clip.MKV"_s)), true},
        {u"m2ts"_s, QUrl::fromLocalFile(folder.file(u"concert.m2ts"_s)), true},
        {u"remote mov"_s, QUrl(u"https://example.com/talk.mov"_s), true},
        // qt is not one of the extensions, but its type is a video type.
        {u"qt by its type"_s, QUrl::fromLocalFile(folder.file(u"movie.qt"_s)), true},
        // No extension: the file's own content tells.
        {u"mp4 content"_s, writtenFile(folder, u"clip"_s, kMp4Start), true},
        {u"text content"_s, writtenFile(folder, u"readme"_s, "just some words\n"), false},
        // A file of another kind keeps its type even under a video-like name.
        {u"audio"_s, QUrl::fromLocalFile(folder.file(u"song.mp3"_s)), false},
        {u"text file"_s, writtenFile(folder, u"notes.txt"_s, "notes\n"), false},
        {u"no extension, no file"_s, QUrl::fromLocalFile(folder.file(u"missing"_s)), false},
        {u"unknown extension"_s, QUrl::fromLocalFile(folder.file(u"clip.zzq"_s)), false},
        // A video playlist holds links, not pictures.
        {u"m4u playlist"_s, writtenFile(folder, u"list.m4u"_s, "clip.mp4\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VideoUtils::isVideoFile(c.url), c.isVideo);
    }
}

// An open panel given these types must offer every file the import takes as
// a video by its name, and nothing but videos.
TEST(VideoUtils, supportedVideoTypesAreVideosCoveringEveryVideoExtensionOnce) {
    const QStringList types = VideoUtils::supportedVideoContentTypes();
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(QSet<QString>(types.cbegin(), types.cend()).size(), types.size()) << "a type is listed twice";

    const QMimeDatabase database;
    QSet<QString> patterns;
    for (const QString& name : types) {
        SCOPED_TRACE(name.toStdString());
        const QMimeType type = database.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid());
        const QStringList ancestors = type.allAncestors();
        EXPECT_TRUE(type.name().startsWith(u"video/")
                    || std::any_of(ancestors.cbegin(), ancestors.cend(),
                                   [](const QString& ancestor) { return ancestor.startsWith(u"video/"); }));
        for (const QString& pattern : type.globPatterns())
            patterns.insert(pattern.toLower());
    }
    for (const QString& extension : VideoUtils::videoFileExtensions()) {
        SCOPED_TRACE(extension.toStdString());
        EXPECT_TRUE(patterns.contains(u"*."_s + extension));
    }
    EXPECT_TRUE(types.contains(u"video/quicktime"_s));
    EXPECT_FALSE(types.contains(u"audio/mpeg"_s));
    EXPECT_FALSE(types.contains(u"video/vnd.mpegurl"_s));
}
