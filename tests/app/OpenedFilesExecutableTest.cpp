// Files handed to the real program from outside: its start arguments, a
// second launch and the desktop's D-Bus Open all reach the import as one
// batch, names that are no UTF-8 or as long as a name may be with their own
// bytes, and each ends as a transcribed note in the library's index on disk
// (espeak-ng speech over the default system speech backend, a video with its
// thumbnail); and the program keeps its desktop entry.
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/TestFiles.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDBus.h"
#include "support/RequiredTools.h"
#include "state/ImportEndToEndSupport.h"
#include "library/status/StatusTexts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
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
    // The note's `originalFilename`: the name's decoded text, its extension
    // gone.
    QString original;
};

// A name with a Latin-1 byte, and one of 255 bytes (the longest a name may
// be) with one as well.
QList<OpenedName> openedNames() {
    const QByteArray longName = "r\xe9" + QByteArray(249, 'a') + ".wav";
    return {
        {"a name that is no UTF-8", "caf\xe9 r\xc3\xa9union.wav", u"caf%E9 réunion.wav"_s, u"caf\uFFFD r\u00e9union"_s},
        {"a 255-byte name", longName, u"r%E9"_s + QString(249, u'a') + u".wav"_s, u"r\uFFFD"_s + QString(249, u'a')},
    };
}

// espeak-ng's speech as a 16 kHz WAV, made once per test program.
const QByteArray& speechWav() {
    static const QByteArray bytes = [] {
        TempDir scratch;
        const QString path = scratch.file(u"speech.wav"_s);
        if (!SpeechFixtures::makeSpeechWav(path, SpeechFixtures::kSentence))
            return QByteArray();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// A short MP4 of a blue picture with that speech as its sound.
const QByteArray& speechVideo() {
    static const QByteArray bytes = [] {
        TempDir scratch;
        const QString wav = scratch.file(u"speech.wav"_s);
        const QString video = scratch.file(u"speech.mp4"_s);
        if (!SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence) ||
            !SpeechFixtures::run(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                               u"color=blue:size=160x90:rate=10"_s, u"-i"_s, wav, u"-shortest"_s,
                                               u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s, video}))
            return QByteArray();
        QFile file(video);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// A file of exactly these path bytes with `content`, removed by those bytes
// at the end: a temporary folder's clean-up goes by decoded names and cannot
// find a name that is no UTF-8.
class OpenedFile {
public:
    OpenedFile(QByteArray path, const QByteArray& content) : m_path(std::move(path)) {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot create a file to open");
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        if (!written)
            throw std::runtime_error("cannot write a file to open");
    }
    ~OpenedFile() { ::unlink(m_path.constData()); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const QByteArray& path() const { return m_path; }

private:
    QByteArray m_path;
};


// The notes of the index on disk; empty while there is none (or while it is
// being replaced).
QJsonArray indexNotes(const IsolatedHome& home) {
    return QJsonDocument::fromJson(readFileBytes(home.indexFile())).array();
}

std::optional<QJsonObject> noteNamed(const IsolatedHome& home, const QString& originalFilename) {
    for (const QJsonValue& value : indexNotes(home)) {
        const QJsonObject note = value.toObject();
        if (note.value(u"originalFilename"_s).toString() == originalFilename)
            return note;
    }
    return std::nullopt;
}

// Whether the note's work has ended: no placeholder of work in progress, no
// video import under way, an audio import's bookkeeping at its last stage.
bool importEnded(const QJsonObject& note) {
    static const StatusTexts english = StatusTexts::english();
    const QString text = note.value(u"text"_s).toString();
    if (text.isEmpty() || text == english.transcribing || text == english.loadingModel ||
        text == english.processingAudio || text == english.extractingAudio)
        return false;
    if (note.contains(u"videoImportRecoveryState"_s))
        return false;
    const QJsonObject transaction = note.value(u"audioImportTransaction"_s).toObject();
    return transaction.isEmpty() || transaction.value(u"stage"_s).toString() == u"completed"_s;
}

// Waits, reading the program's output meanwhile, until the index holds the
// note of `originalFilename` with its work ended.
std::optional<QJsonObject> waitForEndedNote(AppProcess& app, const IsolatedHome& home,
                                            const QString& originalFilename) {
    QDeadlineTimer deadline(ImportEndToEndSupport::kRunBound);
    while (!deadline.hasExpired() && app.running()) {
        if (const std::optional<QJsonObject> note = noteNamed(home, originalFilename); note && importEnded(*note))
            return note;
        app.collectFor(std::chrono::milliseconds(200));
    }
    const std::optional<QJsonObject> note = noteNamed(home, originalFilename);
    return note && importEnded(*note) ? note : std::nullopt;
}

// The file a note's URL names in the library's imported-media folder.
QString importedFile(const IsolatedHome& home, const QString& fileURL) {
    const QString path = QUrl(fileURL).toLocalFile();
    return QFileInfo(path).path() == home.libraryFolder() + u"/Audio/Imported"_s ? path : QString();
}

// What the user finds of a spoken audio file: a note with recognised words,
// its staged copy in the library byte-equal to the source, whose SHA-256 the
// import's bookkeeping holds.
void expectTranscribedAudioNote(AppProcess& app, const IsolatedHome& home, const QString& originalFilename,
                                const QByteArray& source) {
    const std::optional<QJsonObject> note = waitForEndedNote(app, home, originalFilename);
    ASSERT_TRUE(note) << "no transcribed note of the file in " << readFileBytes(home.indexFile()).toStdString();
    EXPECT_EQ(note->value(u"sourceType"_s).toString(), u"imported"_s);
    const QString text = note->value(u"text"_s).toString();
    EXPECT_FALSE(StatusTexts::english().statusPlaceholderTexts().contains(text)) << text.toStdString();
    EXPECT_TRUE(ImportEndToEndSupport::hasLetters(text)) << text.toStdString();
    EXPECT_NE(note->value(u"transcriptionStatus"_s).toString(), u"failed"_s);
    EXPECT_NE(note->value(u"transcriptionStatus"_s).toString(), u"noSpeech"_s);
    // Heard by the default backend, the system's speech recogniser.
    EXPECT_EQ(note->value(u"asrRouteReceipt"_s).toObject().value(u"backend"_s).toString(), u"appleSpeechTranscriber"_s);

    const QString staged = importedFile(home, note->value(u"audioFileURLString"_s).toString());
    ASSERT_FALSE(staged.isEmpty()) << note->value(u"audioFileURLString"_s).toString().toStdString();
    const QByteArray copy = readFileBytes(staged);
    EXPECT_EQ(copy.size(), source.size());
    EXPECT_TRUE(copy == source) << "the staged copy differs from the source";
    const QJsonObject owned = note->value(u"audioImportTransaction"_s).toObject().value(u"ownedMedia"_s).toObject();
    EXPECT_EQ(owned.value(u"sha256"_s).toString().toLatin1(),
              QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex());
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

QString batchLine(const QString& logged) {
    return u"[Import] batch entry=external 1/1: "_s + logged;
}

// Asks the program on `busAddress` to open `path` as the desktop does: an
// encoded file URI through org.freedesktop.Application's Open.
void openOverDBus(const QString& busAddress, const QByteArray& path) {
    const QString connectionName = u"opened-files-test"_s;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(busAddress, connectionName);
        ASSERT_TRUE(connection.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(u"app.murmurscribe.Murmurscribe"_s,
                                                           u"/app/murmurscribe/Murmurscribe"_s,
                                                           u"org.freedesktop.Application"_s, u"Open"_s);
        call << QStringList{QString::fromLatin1("file://" + path.toPercentEncoding("/"))} << QVariantMap();
        const QDBusMessage reply = connection.call(call, QDBus::Block, 30'000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

// The speech fixtures and the recogniser's model are part of the set-up: in
// CI their absence fails, elsewhere it skips visibly.
#define REQUIRE_SPOKEN_IMPORT(fixture)                                                                 \
    do {                                                                                               \
        REQUIRE_SPEECH_FIXTURE(!(fixture).isEmpty());                                                  \
        REQUIRE_ENGLISH_SPEECH_MODEL();                                                                \
    } while (false)

} // namespace

// Names given on the command line, here relative to the working folder.
TEST(OpenedFilesExecutable, startArgumentsBecomeTranscribedNotesWithTheirBytes) {
    REQUIRE_SPOKEN_IMPORT(speechWav());
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        IsolatedHome home;
        const OpenedFile file(QFile::encodeName(home.home.path()) + '/' + name.bytes, speechWav());
        AppProcess app(home.environment());
        app.setWorkingDirectory(home.home.path());
        startWithArgumentBytes(app, name.bytes);
        EXPECT_TRUE(app.waitForLine(batchLine(name.logged)));
        expectTranscribedAudioNote(app, home, name.original, speechWav());
        app.sendSignal(SIGTERM);
        EXPECT_TRUE(app.waitForExit());
    }
}

// Second launches hand their files to the first, which imports each.
TEST(OpenedFilesExecutable, secondLaunchesHandTheirFilesToTheFirstWhichMakesNotes) {
    REQUIRE_SPOKEN_IMPORT(speechWav());
    PrivateDBus bus;
    IsolatedHome home;
    AppProcess first(home.environment(bus.address()));
    first.start();
    ASSERT_TRUE(first.waitForLine(kStartedLine));
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        const OpenedFile file(QFile::encodeName(home.home.path()) + '/' + name.bytes, speechWav());
        AppProcess second(home.environment(bus.address()));
        startWithArgumentBytes(second, file.path());
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(first.waitForLine(batchLine(name.logged)));
        expectTranscribedAudioNote(first, home, name.original, speechWav());
    }
    first.sendSignal(SIGTERM);
    EXPECT_TRUE(first.waitForExit());
}

// The desktop's Open, with encoded file URIs, makes notes of audio files and
// of a video, whose note has its thumbnail.
TEST(OpenedFilesExecutable, dbusOpenMakesNotesWithTheBytesOfTheURIs) {
    REQUIRE_SPOKEN_IMPORT(speechWav());
    REQUIRE_SPOKEN_IMPORT(speechVideo());
    PrivateDBus bus;
    IsolatedHome home;
    AppProcess app(home.environment(bus.address()));
    app.start();
    ASSERT_TRUE(app.waitForLine(kStartedLine));
    for (const OpenedName& name : openedNames()) {
        SCOPED_TRACE(name.label);
        const OpenedFile file(QFile::encodeName(home.home.path()) + '/' + name.bytes, speechWav());
        openOverDBus(bus.address(), file.path());
        EXPECT_TRUE(app.waitForLine(batchLine(name.logged)));
        expectTranscribedAudioNote(app, home, name.original, speechWav());
    }

    SCOPED_TRACE("a video");
    const OpenedFile video(QFile::encodeName(home.home.file(u"Team talk.mp4"_s)), speechVideo());
    openOverDBus(bus.address(), video.path());
    EXPECT_TRUE(app.waitForLine(batchLine(u"Team talk.mp4"_s)));
    const std::optional<QJsonObject> note = waitForEndedNote(app, home, u"Team talk"_s);
    ASSERT_TRUE(note) << "no transcribed video note in " << readFileBytes(home.indexFile()).toStdString();
    const QString text = note->value(u"text"_s).toString();
    EXPECT_FALSE(StatusTexts::english().statusPlaceholderTexts().contains(text)) << text.toStdString();
    EXPECT_TRUE(ImportEndToEndSupport::hasLetters(text)) << text.toStdString();
    EXPECT_FALSE(note->value(u"originalVideoSourceIdentity"_s).toObject().isEmpty());
    const QString audio = importedFile(home, note->value(u"audioFileURLString"_s).toString());
    ASSERT_FALSE(audio.isEmpty()) << note->value(u"audioFileURLString"_s).toString().toStdString();
    EXPECT_GT(QFileInfo(audio).size(), 0) << "no extracted audio in the library";
    const QString thumbnailName = note->value(u"videoThumbnailFilename"_s).toString();
    ASSERT_FALSE(thumbnailName.isEmpty());
    const QImage thumbnail(home.libraryFolder() + u"/Audio/Imported/"_s + thumbnailName);
    ASSERT_FALSE(thumbnail.isNull()) << thumbnailName.toStdString();
    EXPECT_EQ(thumbnail.size(), QSize(160, 90));
    app.sendSignal(SIGTERM);
    EXPECT_TRUE(app.waitForExit());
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
