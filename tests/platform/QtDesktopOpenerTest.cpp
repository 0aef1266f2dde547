// The desktop's opener where the desktop has nothing to open with: no
// browser, no launcher on the search path. Qt's own warning then names the
// address, which for a chat reply's link comes from the transcript.
#include "platform/desktop/QtDesktopOpener.h"

#include "support/LogCapture.h"
#include "support/QtMessageCapture.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(QtDesktopOpener, whatItCannotOpenIsNotLoggedInTheClear) {
    const QTemporaryDir nothingToRun;
    ASSERT_TRUE(nothingToRun.isValid());
    const ScopedEnvironmentVariable path("PATH", QFile::encodeName(nothingToRun.path()));
    const ScopedEnvironmentVariable browser("BROWSER", std::nullopt);
    const ScopedEnvironmentVariable defaultBrowser("DEFAULT_BROWSER", std::nullopt);
    const QtMessageCapture messages;
    LogCapture log;
    QtDesktopOpener opener;

    EXPECT_FALSE(opener.openWebPage(QUrl(u"https://example.com/notes-of-the-secret-merger"_s)));
    EXPECT_FALSE(opener.openFile(QDir(nothingToRun.path()).filePath(u"secret-merger.txt"_s)));
    const QStringList named = messages.containing(u"secret-merger"_s);
    EXPECT_TRUE(named.isEmpty()) << named.join(u'\n').toStdString();
    EXPECT_EQ(log.lines(), (QStringList{u"[DesktopOpener] the desktop opened nothing: scheme=https"_s,
                                        u"[DesktopOpener] the desktop opened nothing: scheme=file"_s}));
}
