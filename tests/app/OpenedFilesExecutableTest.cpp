// Files handed to the real program from outside: its start arguments, a
// second launch and the desktop's D-Bus Open all reach the import as one
// batch, names that are no UTF-8 or as long as a name may be with their own
// bytes; and the program keeps its desktop entry.
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDBus.h"
#include "support/RequiredTools.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStartedLine = u"Completing deferred VirevidState initialization"_s;

struct OpenedName {
    const char* label;
    QByteArray bytes;
    // The name in the batch line: its UTF-8 readable, other bytes encoded.
    QString logged;
};

// A name with a Latin-1 byte, and one of 255 bytes (the longest a name may
// be) with one as well.
QList<OpenedName> openedNames() {
    const QByteArray longName = "r\xe9" + QByteArray(249, 'a') + ".wav";
    return {
        {"a name that is no UTF-8", "caf\xe9 r\xc3\xa9union.wav", u"caf%E9 réunion.wav"_s},
        {"a 255-byte name", longName, u"r%E9"_s + QString(249, u'a') + u".wav"_s},
    };
}

void makeFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create a file to open");
    ::close(fd);
}

// The bytes as a printf format that gives them back: a QProcess argument is
// a text and cannot carry bytes that are no UTF-8, a shell's printf can.
QString printfFormat(const QByteArray& bytes) {
    QString format;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\' && c != '%')
            format += QLatin1Char(c);
        else
            format += u"\\%1"_s.arg(byte, 3, 8, QChar(u'0'));
    }
    return format;
}

// Starts the program with one argument of exactly these bytes.
void startWithArgumentBytes(AppProcess& app, const QByteArray& argument) {
    app.setLauncher({u"/bin/sh"_s, u"-c"_s, u"exec \"$0\" \"$(printf \"$1\")\""_s});
    app.start({printfFormat(argument)});
}

QString batchLine(const OpenedName& name) {
    return u"[Import] batch entry=external 1/1: "_s + name.logged;
}

} // namespace

// Names given on the command line, here relative to the working folder.
TEST(OpenedFilesExecutable, startArgumentsReachTheBatchWithTheirBytes) {
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        IsolatedHome home;
        makeFile(QFile::encodeName(home.home.path()) + '/' + name.bytes);
        AppProcess app(home.environment());
        app.setWorkingDirectory(home.home.path());
        startWithArgumentBytes(app, name.bytes);
        EXPECT_TRUE(app.waitForLine(batchLine(name)));
        app.sendSignal(SIGTERM);
        EXPECT_TRUE(app.waitForExit());
    }
}

// A second launch hands its file to the first, which imports it.
TEST(OpenedFilesExecutable, aSecondLaunchHandsItsFileToTheBatchOfTheFirst) {
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        PrivateDBus bus;
        IsolatedHome home;
        const QByteArray path = QFile::encodeName(home.home.path()) + '/' + name.bytes;
        makeFile(path);
        AppProcess first(home.environment(bus.address()));
        first.start();
        ASSERT_TRUE(first.waitForLine(kStartedLine));

        AppProcess second(home.environment(bus.address()));
        startWithArgumentBytes(second, path);
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(first.waitForLine(batchLine(name)));
        first.sendSignal(SIGTERM);
        EXPECT_TRUE(first.waitForExit());
    }
}

// The desktop's Open, with an encoded file URI, reaches the batch.
TEST(OpenedFilesExecutable, dbusOpenReachesTheBatchWithTheBytesOfTheURI) {
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        PrivateDBus bus;
        IsolatedHome home;
        const QByteArray path = QFile::encodeName(home.home.path()) + '/' + name.bytes;
        makeFile(path);
        AppProcess app(home.environment(bus.address()));
        app.start();
        ASSERT_TRUE(app.waitForLine(kStartedLine));

        const QString connectionName = u"opened-files-test"_s;
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), connectionName);
            ASSERT_TRUE(connection.isConnected());
            QDBusMessage call = QDBusMessage::createMethodCall(u"app.murmurscribe.Murmurscribe"_s,
                                                               u"/app/murmurscribe/Murmurscribe"_s,
                                                               u"org.freedesktop.Application"_s, u"Open"_s);
            call << QStringList{QString::fromLatin1("file://" + path.toPercentEncoding("/"))} << QVariantMap();
            const QDBusMessage reply = connection.call(call, QDBus::Block, 30'000);
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
        QDBusConnection::disconnectFromBus(connectionName);
        EXPECT_TRUE(app.waitForLine(batchLine(name)));
        app.sendSignal(SIGTERM);
        EXPECT_TRUE(app.waitForExit());
    }
}

// The program keeps its entry in the user's applications folder: it starts
// this program with the files and passes the validator.
TEST(OpenedFilesExecutable, keepsAValidDesktopEntry) {
    REQUIRE_TOOLS(u"desktop-file-validate"_s);
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kStartedLine));
    const QString entry = home.home.file(u"data/applications/app.murmurscribe.Murmurscribe.desktop"_s);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nExec=\"" + QFile::encodeName(QStringLiteral(MURMURSCRIBE_EXECUTABLE)) + "\" %U\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType="));
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {entry});
    ASSERT_TRUE(validate.waitForFinished(60'000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    app.sendSignal(SIGTERM);
    EXPECT_TRUE(app.waitForExit());
}
