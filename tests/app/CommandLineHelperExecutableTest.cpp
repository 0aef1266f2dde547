// The command-line helper against the real program, as a user runs it from
// a terminal: the copy the program keeps in its data folder, on a private
// home.
#include "app/localapi/LocalApiProgramHome.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/TestFiles.h"
#include "support/HangBound.h"
#include "support/RequiredTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <random>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace LocalApiProgramHome;

namespace {

const QString kSyncedPrefix = u"[LocalAPI] CLI helper synced to "_s;
// The system speech backend has probed its locale: the model counts as
// loaded from then on.
const QString kSpeechModelReady = u"[Apple Speech] asset_state locale=en_US"_s;

// The clip as a microphone hears it, over a noise floor at about -65 dBFS
// (the same every run). Over the exact zeros of the pipe's silence the
// recogniser's answer hung on where the speech fell against its frames: for
// this sentence with its second of silence before it, "up a", "pop a" or
// "yep a" when the recording started within 20 ms of the clip, a dozen
// words when later.
std::vector<float> withNoiseFloor(std::vector<float> samples) {
    std::minstd_rand noise(20'240'101);
    std::uniform_real_distribution<float> level(-0.001f, 0.001f);
    for (float& sample : samples)
        sample += level(noise);
    return samples;
}

// The copy the program keeps, under the name users run.
QString helperCopy(const IsolatedHome& home) { return home.home.file(u"data/Murmurscribe/bin/murmurscribe"_s); }

struct HelperRun {
    int exitCode = -1;
    QString out;
    QString err;
};

HelperRun runHelper(const IsolatedHome& home, const QStringList& arguments, const QString& folder = {},
                    const QString& program = QStringLiteral(MURMURSCRIBE_CLI_EXECUTABLE)) {
    QProcess helper;
    helper.setProcessEnvironment(home.environment());
    helper.setProgram(program);
    helper.setArguments(arguments);
    if (!folder.isEmpty())
        helper.setWorkingDirectory(folder);
    helper.start();
    // The write side of its input stays as it is: the helper must not need it.
    HelperRun run;
    // Twice the bound: a stop that waits is answered only once its note is transcribed.
    if (!helper.waitForFinished(kHangBoundMs * 2)) {
        run.err = u"not finished: "_s + helper.errorString();
        helper.kill();
        helper.waitForFinished();
        return run;
    }
    run.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    run.out = QString::fromUtf8(helper.readAllStandardOutput());
    run.err = QString::fromUtf8(helper.readAllStandardError());
    return run;
}

std::string describe(const HelperRun& run) {
    return (u"exit %1\nstdout: %2\nstderr: %3"_s.arg(run.exitCode).arg(run.out, run.err)).toStdString();
}

QJsonObject jsonOf(const HelperRun& run) { return QJsonDocument::fromJson(run.out.toUtf8()).object(); }

} // namespace

TEST(CommandLineHelperExecutable, readsNotesModelsAndLanguagesAndTranscribesAFileOfItsOwnFolder) {
    IsolatedHome home;
    enableApi(home);
    writeFileBytes(home.indexFile(), '[' + noteRow(1, u"first note"_s) + ',' + noteRow(2, u"second note"_s) + ']');
    const QString clips = home.home.file(u"clips with 'quotes'"_s);
    QDir().mkpath(clips);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(clips + u"/clip.wav"_s, SpeechFixtures::kSentence));

    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();
    // The launch copies the build's helper into the data folder; the test
    // runs that copy from here on.
    ASSERT_TRUE(app.waitForLineStartingWith(kSyncedPrefix)) << app.rawOutput().toStdString();
    ASSERT_EQ(readFileBytes(helperCopy(home)), readFileBytes(QStringLiteral(MURMURSCRIBE_CLI_EXECUTABLE)));
    const auto helper = [&](const QStringList& arguments, const QString& folder = {}) {
        return runHelper(home, arguments, folder, helperCopy(home));
    };

    const HelperRun status = helper({u"status"_s});
    ASSERT_EQ(status.exitCode, 0) << describe(status);
    EXPECT_TRUE(status.out.startsWith(u"Murmurscribe "_s)) << describe(status);
    EXPECT_TRUE(status.out.contains(u", process %1\n"_s.arg(app.pid()))) << describe(status);
    EXPECT_TRUE(status.out.contains(u"\nNotes: 2\n"_s)) << describe(status);
    EXPECT_TRUE(status.out.contains(u"\nRecording: not recording\n"_s)) << describe(status);
    // The engine by the name the program gives it, not its stored identifier.
    EXPECT_TRUE(status.out.contains(u"\nModel: System speech, "_s)) << describe(status);
    EXPECT_FALSE(status.out.contains(u"appleSpeechTranscriber"_s)) << describe(status);
    const HelperRun statusJson = helper({u"status"_s, u"--json"_s});
    ASSERT_EQ(statusJson.exitCode, 0) << describe(statusJson);
    EXPECT_EQ(statusJson.out.count(u'\n'), 1) << "one compact record";
    EXPECT_EQ(jsonOf(statusJson).value(u"pid"_s).toInteger(), app.pid());
    EXPECT_EQ(jsonOf(statusJson).value(u"messageCount"_s).toInt(), 2);

    const HelperRun list = helper({u"history"_s, u"list"_s});
    ASSERT_EQ(list.exitCode, 0) << describe(list);
    const QStringList listed = list.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), 2) << describe(list);
    EXPECT_TRUE(listed[0].startsWith(seededNoteId(2) + u'\t')) << "newest first: " << describe(list);
    EXPECT_TRUE(listed[1].startsWith(seededNoteId(1) + u'\t')) << describe(list);
    const HelperRun limited = helper({u"history"_s, u"list"_s, u"--limit"_s, u"1"_s, u"--json"_s});
    EXPECT_EQ(jsonOf(limited).value(u"items"_s).toArray().size(), 1) << describe(limited);
    const HelperRun get = helper({u"history"_s, u"get"_s, u"--id"_s, seededNoteId(1)});
    EXPECT_EQ(get.exitCode, 0) << describe(get);
    EXPECT_EQ(get.out, u"first note\n"_s) << describe(get);
    const HelperRun newest = helper({u"history"_s, u"get"_s});
    EXPECT_EQ(newest.out, u"second note\n"_s) << describe(newest);

    const HelperRun models = helper({u"models"_s});
    ASSERT_EQ(models.exitCode, 0) << describe(models);
    const QStringList modelLines = models.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(modelLines.filter(QRegularExpression(u"^\\* "_s)).size(), 1) << "one active model: " << describe(models);
    EXPECT_EQ(modelLines.filter(QRegularExpression(u"^[* ] System speech$"_s)).size(), 1) << describe(models);
    EXPECT_FALSE(models.out.contains(u"mlx"_s)) << describe(models);
    const HelperRun switched = helper({u"models"_s, u"select"_s, u"system speech"_s});
    EXPECT_EQ(switched.exitCode, 0) << describe(switched);
    const HelperRun english = helper({u"language"_s, u"select"_s, u"en"_s});
    EXPECT_EQ(english.exitCode, 0) << describe(english);
    const HelperRun languages = helper({u"language"_s, u"list"_s});
    ASSERT_EQ(languages.exitCode, 0) << describe(languages);
    EXPECT_EQ(languages.out.split(u'\n').filter(QRegularExpression(u"^\\* en\t"_s)).size(), 1) << describe(languages);

    // The program runs in another folder: the helper sends the path it means.
    const HelperRun transcribed = helper({u"transcribe"_s, u"./clip.wav"_s}, clips);
    ASSERT_EQ(transcribed.exitCode, 0) << describe(transcribed);
    // What the recogniser makes of synthetic speech varies; that it heard words does not.
    EXPECT_TRUE(transcribed.out.contains(QRegularExpression(u"[a-z]{3,}"_s))) << describe(transcribed);
    const HelperRun count = helper({u"status"_s, u"--json"_s});
    EXPECT_EQ(jsonOf(count).value(u"messageCount"_s).toInt(), 3) << describe(count);

    // Refusals: the program's message on standard error, usage with its text.
    const HelperRun badId = helper({u"history"_s, u"get"_s, u"not-a-note"_s});
    EXPECT_EQ(badId.exitCode, 1) << describe(badId);
    EXPECT_TRUE(badId.out.isEmpty()) << describe(badId);
    EXPECT_TRUE(badId.err.startsWith(u"murmurscribe: "_s)) << describe(badId);
    const HelperRun missingFile = helper({u"transcribe"_s, u"no such.wav"_s}, clips);
    EXPECT_EQ(missingFile.exitCode, 1) << describe(missingFile);
    const HelperRun folder = helper({u"transcribe"_s, u"."_s}, clips);
    EXPECT_EQ(folder.exitCode, 1) << describe(folder);
    EXPECT_EQ(folder.err, u"murmurscribe: Is a folder, not a file: %1\n"_s.arg(clips)) << describe(folder);
    const HelperRun usage = helper({u"history"_s, u"frob"_s});
    EXPECT_EQ(usage.exitCode, 2) << describe(usage);
    EXPECT_TRUE(usage.err.contains(u"\nUsage: murmurscribe "_s)) << describe(usage);
    EXPECT_TRUE(usage.out.isEmpty());

    endProgram(app);
    const HelperRun gone = helper({u"status"_s});
    EXPECT_EQ(gone.exitCode, 3) << describe(gone);
    EXPECT_TRUE(gone.out.isEmpty());
}

TEST(CommandLineHelperExecutable, saysNothingServesWhileTheApiIsOffAndFindsTheProgramAgainAfterARestart) {
    IsolatedHome home;
    const HelperRun none = runHelper(home, {u"status"_s});
    EXPECT_EQ(none.exitCode, 3) << "no program: " << describe(none);

    {
        AppProcess app(home.environment());
        app.start();
        std::optional<DiscoveryInfo> info;
        for (int i = 0; i < 600 && !info; ++i) {
            app.collectFor(100ms);
            info = readDiscovery(home);
        }
        ASSERT_TRUE(info) << app.rawOutput().toStdString();
        ASSERT_FALSE(info->apiEnabled);
        const HelperRun off = runHelper(home, {u"status"_s});
        EXPECT_EQ(off.exitCode, 3) << describe(off);
        EXPECT_TRUE(off.err.contains(u"local API is off"_s)) << describe(off);
        endProgram(app);
    }

    enableApi(home);
    QString firstNonce;
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        AppProcess app(home.environment());
        app.start();
        ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();
        const HelperRun status = runHelper(home, {u"--json"_s, u"status"_s});
        ASSERT_EQ(status.exitCode, 0) << describe(status);
        EXPECT_EQ(jsonOf(status).value(u"pid"_s).toInteger(), app.pid());
        const QString nonce = jsonOf(status).value(u"instanceNonce"_s).toString();
        EXPECT_EQ(nonce.size(), 36);
        if (launch == 0)
            firstNonce = nonce;
        else
            EXPECT_NE(nonce, firstNonce) << "the second launch is another instance";
        endProgram(app);
    }
}

// What the helper cannot read is refused before anything is asked, with
// the option named and what it takes; no program needs to run for it.
TEST(CommandLineHelperExecutable, refusesBadOptionValuesAndRepeatedOptionsAsUsage) {
    IsolatedHome home;
    struct Case {
        QStringList arguments;
        QString message;
    };
    const Case cases[] = {
        {{u"history"_s, u"list"_s, u"--limit"_s, u"-5"_s}, u"--limit takes a whole number from 1 to 5000, not \"-5\""_s},
        {{u"list"_s, u"--limit"_s, u"1e3"_s}, u"--limit takes a whole number from 1 to 5000, not \"1e3\""_s},
        {{u"history"_s, u"get"_s, u"--format"_s, u"bogus"_s},
         u"--format takes text, timestamps or speakers, not \"bogus\""_s},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"5"_s, u"--limit"_s, u"6"_s},
         u"--limit is given twice; give each option once"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const HelperRun run = runHelper(home, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.startsWith(u"murmurscribe: "_s + c.message + u"\n\nUsage: murmurscribe "_s)) << describe(run);
        EXPECT_TRUE(run.out.isEmpty()) << describe(run);
    }
}

// A stopped program still takes the helper's connection and request into
// its socket; the helper gives up at the request's time-out and says what
// went unanswered, and is answered again once the program runs.
TEST(CommandLineHelperExecutable, givesUpOnAStoppedProgramAndSaysWhatItWaitedFor) {
    IsolatedHome home;
    enableApi(home);
    AppProcess app(home.environment());
    app.setOwnProcessGroup();
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();

    app.sendSignal(SIGSTOP);
    const HelperRun stopped = runHelper(home, {u"status"_s});
    app.sendSignal(SIGCONT);
    EXPECT_EQ(stopped.exitCode, 4) << describe(stopped) << app.rawOutput().toStdString();
    EXPECT_EQ(stopped.err, u"murmurscribe: Murmurscribe did not answer `status` within 10 s\n"_s) << describe(stopped);
    EXPECT_TRUE(stopped.out.isEmpty());

    const HelperRun running = runHelper(home, {u"status"_s});
    EXPECT_EQ(running.exitCode, 0) << describe(running) << app.rawOutput().toStdString();
    endProgram(app);
}

// A recording started and stopped from a terminal: the microphone is a pipe
// of a private sound server that hears a spoken sentence, and the stop that
// waits prints what the system speech recogniser made of it.
TEST(CommandLineHelperExecutable, recordsFromTheMicrophoneAndPrintsTheTranscriptOfAStopThatWaits) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"espeak-ng"_s, u"sox"_s);
    IsolatedHome home;
    home.writeSettings("[General]\nlocalAPIEnabled=true\nhasCompletedOnboarding=true\n");
    const QString clip = home.home.file(u"spoken.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(clip, SpeechFixtures::kSentence, 1.0));
    PipeMicrophone sound;
    AppProcess app(sound.environment(home.environment()));
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();
    ASSERT_TRUE(app.waitForLineStartingWith(kSyncedPrefix)) << app.rawOutput().toStdString();
    // A start waits for the recogniser's model only so long (a loaded machine
    // took longer to load it), and this test is about what is recorded.
    ASSERT_TRUE(app.waitForLineStartingWith(kSpeechModelReady)) << app.rawOutput().toStdString();
    const auto helper = [&](const QStringList& arguments) {
        return runHelper(home, arguments, {}, helperCopy(home));
    };

    const HelperRun started = helper({u"record"_s, u"start"_s});
    ASSERT_EQ(started.exitCode, 0) << describe(started) << app.rawOutput().toStdString();
    const HelperRun again = helper({u"--json"_s, u"record"_s, u"start"_s});
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_EQ(jsonOf(again).value(u"outcome"_s).toString(), u"alreadyRecording"_s) << describe(again);
    const HelperRun status = helper({u"--json"_s, u"status"_s});
    EXPECT_EQ(jsonOf(status).value(u"recording"_s).toObject().value(u"kind"_s).toString(), u"recording"_s)
        << describe(status);

    // The sentence once the recording's stream is open at the sound server.
    ASSERT_TRUE(sound.waitForRecordingStream()) << app.rawOutput().toStdString();
    sound.microphone.play(withNoiseFloor(SpeechFixtures::wavSamples(clip)));
    ASSERT_TRUE(spinUntil([&] { return sound.microphone.hasPlayed(); })) << "the sentence did not go by";

    const HelperRun stopped = helper({u"record"_s, u"stop"_s, u"--wait"_s});
    ASSERT_EQ(stopped.exitCode, 0) << describe(stopped) << app.rawOutput().toStdString();
    // What the recogniser makes of synthetic speech varies; that it heard words does not.
    EXPECT_TRUE(stopped.out.contains(QRegularExpression(u"[a-z]{3,}"_s))) << describe(stopped);
    // The program's own line may reach its output after the reply reached the helper.
    EXPECT_TRUE(app.waitForLineStartingWith(u"[RecordingControl] origin=local_api action=record.stop outcome=stopped"_s))
        << app.rawOutput().toStdString();
    const HelperRun notes = helper({u"--json"_s, u"history"_s, u"list"_s});
    const QJsonArray items = jsonOf(notes).value(u"items"_s).toArray();
    ASSERT_EQ(items.size(), 1) << describe(notes);
    EXPECT_EQ(items[0].toObject().value(u"source"_s).toString(), u"recorded"_s);

    const HelperRun idle = helper({u"record"_s, u"stop"_s});
    EXPECT_EQ(idle.exitCode, 0) << describe(idle);
    endProgram(app);
}

// A meeting recorded from a terminal: the program's own start and stop, with
// meeting detection off so that no other program's meeting can end it.
TEST(CommandLineHelperExecutable, startsAndStopsAMeetingAndWaitsForItsNote) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"espeak-ng"_s, u"sox"_s);
    IsolatedHome home;
    home.writeSettings("[General]\nlocalAPIEnabled=true\nhasCompletedOnboarding=true\n"
                       "meetingRecording.detectZoom=false\nmeetingRecording.detectTeams=false\n"
                       "meetingRecording.detectGoogleMeet=false\n");
    const QString clip = home.home.file(u"spoken.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(clip, SpeechFixtures::kSentence, 1.0));
    PipeMicrophone sound(/*withSpeakers=*/true);
    AppProcess app(sound.environment(home.environment()));
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();
    ASSERT_TRUE(app.waitForLineStartingWith(kSyncedPrefix)) << app.rawOutput().toStdString();
    const auto helper = [&](const QStringList& arguments) {
        return runHelper(home, arguments, {}, helperCopy(home));
    };

    const HelperRun started = helper({u"--json"_s, u"meeting"_s, u"start"_s});
    ASSERT_EQ(started.exitCode, 0) << describe(started) << app.rawOutput().toStdString();
    EXPECT_EQ(jsonOf(started).value(u"outcome"_s).toString(), u"started"_s) << describe(started);
    const HelperRun status = helper({u"--json"_s, u"status"_s});
    EXPECT_EQ(jsonOf(status).value(u"recording"_s).toObject().value(u"kind"_s).toString(), u"meeting"_s)
        << describe(status);
    sound.microphone.play(SpeechFixtures::wavSamples(clip));
    ASSERT_TRUE(spinUntil([&] { return sound.microphone.hasPlayed(); })) << "the sentence did not go by";

    const HelperRun stopped = helper({u"--json"_s, u"meeting"_s, u"stop"_s, u"--wait"_s});
    ASSERT_EQ(stopped.exitCode, 0) << describe(stopped) << app.rawOutput().toStdString();
    const QJsonObject result = jsonOf(stopped);
    EXPECT_EQ(result.value(u"outcome"_s).toString(), u"stopped"_s) << describe(stopped);
    EXPECT_EQ(result.value(u"noteId"_s).toString().size(), 36) << describe(stopped);
    EXPECT_TRUE(result.contains(u"noteStatus"_s)) << describe(stopped);
    const HelperRun notes = helper({u"--json"_s, u"history"_s, u"list"_s, u"--source"_s, u"meeting"_s});
    const QJsonArray items = jsonOf(notes).value(u"items"_s).toArray();
    ASSERT_EQ(items.size(), 1) << describe(notes);
    EXPECT_EQ(items[0].toObject().value(u"id"_s).toString(), result.value(u"noteId"_s).toString());
    endProgram(app);
}
