#include "core/LinuxFileOps.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "support/ChildOutput.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// A capture killed at any moment leaves a recovery copy that reads back,
// once its header is repaired, with at most the last five seconds missing.
TEST(SystemAudioCaptureKill, theRecoveryCopyOfAKilledCaptureMissesAtMostFiveSeconds) {
    TempDir root;
    QRandomGenerator random(20261229);
    double worstLoss = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QString folder = root.file(u"meeting-%1"_s.arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(SYSTEM_AUDIO_CAPTURE_CHILD), {folder});
        ASSERT_TRUE(child.waitForStarted(10'000));
        const std::unique_ptr<QProcess, void (*)(QProcess*)> reaper(&child, [](QProcess* running) {
            running->kill();
            running->waitForFinished(10'000);
        });
        ChildLines lines(child);
        // Between half a second and twelve seconds of audio. The capture's
        // own log lines share the output.
        const int killAfter = 1 + int(random.bounded(24));
        double fed = 0;
        for (int seen = 0; seen < killAfter;) {
            const QByteArray line = lines.next();
            ASSERT_FALSE(line.isEmpty()) << "the capture stopped";
            if (line.startsWith("fed ")) {
                fed = line.mid(4).toDouble();
                ++seen;
            }
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10'000));
        for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next())
            if (line.startsWith("fed "))
                fed = line.mid(4).toDouble();

        // Before the repair the header describes the data up to its last
        // checkpoint, at most five seconds (and the feed's second) back.
        QFile file(QDir(folder).filePath(u"system-recovery.wav"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(44);
        file.close();
        ASSERT_EQ(header.size(), 44);
        EXPECT_GE(qFromLittleEndian<quint32>(header.constData() + 40) / 32'000.0, fed - 6.0 - 0.01);

        const std::optional<MeetingTrackInfo> copy = inspectMeetingTrackFile(
            QDir(folder).filePath(u"system-recovery.wav"_s), true, LinuxFileOps::shared(), MediaFileProbe::shared());
        if (!copy) {
            // Killed before the writer's first audio reached the disk: the
            // copy is its header alone, and all that is lost is what was fed.
            EXPECT_LE(QFileInfo(file).size(), 44) << "a copy with audio that does not read back";
            EXPECT_LE(fed, 5.0) << "fed " << fed << " s, nothing recovered";
            worstLoss = std::max(worstLoss, fed);
            continue;
        }
        EXPECT_EQ(copy->sampleRate, 16'000);
        // At most half a second was fed after the last line.
        EXPECT_LE(copy->duration, fed + 0.5 + 0.01);
        const double loss = fed - copy->duration;
        EXPECT_LE(loss, 5.0) << "fed " << fed << " s, recovered " << copy->duration << " s";
        worstLoss = std::max(worstLoss, loss);
    }
    RecordProperty("worst_loss_seconds", QString::number(worstLoss, 'f', 3).toStdString());
    std::printf("system audio recovery copy after SIGKILL: worst loss %.3f s of audio\n", worstLoss);
}
