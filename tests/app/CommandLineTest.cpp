#include "app/CommandLine.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What the program already took from its command line still starts it: Qt's
// own options with their values, the developer flags, and files, also after
// "--" where a name starts with a dash.
TEST(CommandLine, runsWithQtOptionsDeveloperFlagsAndFiles) {
    struct Case {
        QStringList arguments;
        QStringList files;
    };
    const Case cases[] = {
        {{}, {}},
        {{u"memo.wav"_s, u"file:///tmp/b.mp4"_s}, {u"memo.wav"_s, u"file:///tmp/b.mp4"_s}},
        {{u"-platform"_s, u"offscreen"_s, u"memo.wav"_s}, {u"memo.wav"_s}},
        {{u"--platform"_s, u"xcb"_s, u"-style"_s, u"Fusion"_s, u"-reverse"_s}, {}},
        {{u"-qmljsdebugger=port:3768,block"_s, u"-display"_s, u":1"_s}, {}},
        {{u"-UpdateBadgeDemo"_s}, {}},
        {{u"-ShowOnboarding"_s, u"a.wav"_s}, {u"a.wav"_s}},
        {{u"--murmurscribe-screen-recording-probe"_s}, {}},
        {{u"--"_s, u"-odd name.wav"_s}, {u"-odd name.wav"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine line = CommandLine::parse(QStringList{u"/usr/bin/murmurscribe"_s} + c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::run) << line.output.toStdString();
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(answerCommandLine(line), std::nullopt);
    }
}

TEST(CommandLine, refusesWhatNoOneTakes) {
    struct Case {
        QStringList arguments;
        QString message;
    };
    const Case cases[] = {
        {{u"--frobnicate"_s}, u"Unknown option 'frobnicate'."_s},
        {{u"memo.wav"_s, u"-q"_s}, u"Unknown option 'q'."_s},
        // A Qt option without its value is no option Qt takes either.
        {{u"-platform"_s}, u"Missing value after '-platform'."_s},
        {{u"--help=me"_s}, u"Unexpected value after '--help'."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine line = CommandLine::parse(QStringList{u"/opt/x/murmurscribe"_s} + c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::refuse);
        EXPECT_EQ(line.output, u"murmurscribe: "_s + c.message + u"\nTry 'murmurscribe --help' for more information.\n"_s);
        EXPECT_TRUE(line.files.isEmpty());
    }
}

// --action takes the launcher's four ids, with "=" or as the next argument;
// anything else is a usage error that names them.
TEST(CommandLine, takesALauncherActionByItsId) {
    for (const QString& id : {u"start-recording"_s, u"stop-recording"_s, u"start-meeting-recording"_s,
                              u"stop-meeting-recording"_s}) {
        const CommandLine joined = CommandLine::parse({u"murmurscribe"_s, u"--action="_s + id});
        EXPECT_EQ(joined.action, CommandLine::Action::run) << joined.output.toStdString();
        EXPECT_EQ(joined.desktopAction, id);
        EXPECT_EQ(CommandLine::parse({u"murmurscribe"_s, u"--action"_s, id}).desktopAction, id);
    }
    EXPECT_EQ(CommandLine::parse({u"murmurscribe"_s, u"memo.wav"_s}).desktopAction, std::nullopt);
    for (const QString& id : {u"get-latest-transcript"_s, u"Start-Recording"_s, u""_s}) {
        const CommandLine line = CommandLine::parse({u"murmurscribe"_s, u"--action="_s + id});
        EXPECT_EQ(line.action, CommandLine::Action::refuse) << id.toStdString();
        EXPECT_TRUE(line.output.startsWith(u"murmurscribe: unknown action '"_s + id + u"'; one of start-recording, "_s))
            << line.output.toStdString();
        EXPECT_EQ(answerCommandLine(line), CommandLine::kUsageErrorStatus);
    }
}

// The files keep the bytes they were given in, also where they are no
// UTF-8; the texts of the same files cannot.
TEST(CommandLine, keepsTheBytesOfTheFiles) {
    char program[] = "murmurscribe";
    char style[] = "-style";
    char styleName[] = "fusion";
    char latin1[] = "caf\xe9.wav";
    char utf8[] = "r\xc3\xa9union.m4a";
    char* argv[] = {program, style, styleName, latin1, utf8, nullptr};
    const CommandLine line = CommandLine::parse(5, argv);
    ASSERT_EQ(line.action, CommandLine::Action::run);
    EXPECT_EQ(line.fileBytes, (QList<QByteArray>{"caf\xe9.wav", "r\xc3\xa9union.m4a"}));
    EXPECT_EQ(line.files.size(), 2);
}
