// The program's command line as a user types it: the help, the version and a
// mistyped option are answered at once, with no display, touching no file.
#include "app/AppInfo.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"

#include <QDirIterator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every file and folder under `root`, so that a folder made and left empty
// counts too.
QStringList entriesUnder(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}

struct Answer {
    int exitCode = -1;
    QString output;
    QString error;
    QStringList entriesBefore;
    QStringList entriesAfter;
};

// Runs the program with no display at all: one that tried to open a window
// would end with Qt's own failure instead of its answer.
Answer run(const QStringList& arguments) {
    IsolatedHome home;
    QProcessEnvironment env = home.environment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    Answer answer;
    answer.entriesBefore = entriesUnder(home.home.path());
    AppProcess app(env);
    app.setWorkingDirectory(home.home.path());
    app.start(arguments);
    EXPECT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    answer.exitCode = app.exitCode();
    answer.output = app.rawOutput();
    answer.error = app.standardError();
    answer.entriesAfter = entriesUnder(home.home.path());
    return answer;
}

} // namespace

TEST(CommandLineExecutable, helpAndVersionPrintAndExitAtOnceTouchingNothing) {
    struct Case {
        QStringList arguments;
        bool help;
    };
    const Case cases[] = {
        {{u"--help"_s}, true},
        {{u"-h"_s}, true},
        // The help wins over the files and the flags beside it.
        {{u"-UpdateBadgeDemo"_s, u"memo.wav"_s, u"--help"_s}, true},
        {{u"--version"_s}, false},
        {{u"-v"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Answer answer = run(c.arguments);
        EXPECT_EQ(answer.exitCode, 0);
        EXPECT_EQ(answer.error, QString());
        EXPECT_EQ(answer.entriesAfter, answer.entriesBefore);
        if (c.help) {
            EXPECT_TRUE(answer.output.startsWith(u"Usage: murmurscribe [options] [files...]\n"_s))
                << answer.output.toStdString();
            EXPECT_TRUE(answer.output.contains(u"--version"_s)) << answer.output.toStdString();
            // Qt's options and the developer flags are accepted, not advertised.
            EXPECT_FALSE(answer.output.contains(u"platform"_s)) << answer.output.toStdString();
            EXPECT_FALSE(answer.output.contains(u"UpdateBadgeDemo"_s)) << answer.output.toStdString();
        } else {
            EXPECT_EQ(answer.output, u"Murmurscribe "_s + AppInfo::shortVersion() + u'\n');
        }
    }
}

TEST(CommandLineExecutable, refusesAnUnknownOptionWithStatusTwoTouchingNothing) {
    for (const QString& option : {u"--frobnicate"_s, u"-x"_s, u"--version=2"_s}) {
        SCOPED_TRACE(option.toStdString());
        const Answer answer = run({option});
        EXPECT_EQ(answer.exitCode, 2);
        EXPECT_EQ(answer.output, QString());
        EXPECT_TRUE(answer.error.startsWith(u"murmurscribe: "_s)) << answer.error.toStdString();
        EXPECT_TRUE(answer.error.contains(u"--help"_s)) << answer.error.toStdString();
        EXPECT_EQ(answer.entriesAfter, answer.entriesBefore);
    }
    EXPECT_TRUE(run({u"--frobnicate"_s}).error.contains(u"Unknown option 'frobnicate'"_s));
}
