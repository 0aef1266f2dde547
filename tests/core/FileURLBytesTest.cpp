#include "core/FileURLBytes.h"

#include "support/ByteNamedFiles.h"
#include "support/PrintTo.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(FileURLBytes, aFileURLCarriesTheNamesBytesBothWays) {
    const QByteArray cases[] = {
        QByteArray("/tmp/plain.mp4"),
        QByteArray("/tmp/clip-\xff\xfe.mp4"),
        QByteArray("/tmp/with space, #hash and %25/\xc3\xa9t\xc3\xa9.mov"),
        QByteArray("/tmp/") + longestByteName(".mkv"),
    };
    for (const QByteArray& path : cases) {
        SCOPED_TRACE(path.toHex().toStdString());
        const QUrl url = fileURLFromFileSystemPath(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(fileSystemPathOf(url), path);
        // The same URL as its text and back: what a drop's URI list carries.
        EXPECT_EQ(fileSystemPathOf(QUrl(url.toString(QUrl::FullyEncoded))), path);
        // Its readable text too: the bytes that are no UTF-8 stay encoded in it.
        EXPECT_EQ(fileSystemPathOf(QUrl(url.toString())), path);
    }
    EXPECT_EQ(fileSystemPathOf(QUrl(u"https://example.com/clip.mp4"_s)), QByteArray());
}
