// The desktop's opener where the desktop has nothing to open with: no
// browser, no launcher on the search path. Qt's own warning then names the
// address, which for a chat reply's link comes from the transcript.
#include "platform/desktop/QtDesktopOpener.h"

#include "support/LogCapture.h"
#include "support/QtMessageCapture.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// An environment variable set, or unset, for a test's length.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

} // namespace

TEST(QtDesktopOpener, whatItCannotOpenIsNotLoggedInTheClear) {
    const QTemporaryDir nothingToRun;
    ASSERT_TRUE(nothingToRun.isValid());
    const ScopedVariable path("PATH", QFile::encodeName(nothingToRun.path()));
    const ScopedVariable browser("BROWSER", std::nullopt);
    const ScopedVariable defaultBrowser("DEFAULT_BROWSER", std::nullopt);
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
