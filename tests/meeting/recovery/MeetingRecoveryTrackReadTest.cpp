#include "InterruptedSessionFixture.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
class MeetingRecoveryTrackRead : public InterruptedSessionFixture {};
} // namespace

// The recovery reads a track as a killed writer left it: a WAV file whose
// header still says it is empty is repaired and read to its end, an MPEG-4
// file cut before its index is unreadable, and a missing file is none.
TEST_F(MeetingRecoveryTrackRead, readsWhatAKilledWriterLeftAndNothingElse) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    const QString folder = sessionFolder(u"Zoom"_s);
    const QString wav = folder + u"/system-recovery.wav"_s;
    const QString m4a = folder + u"/system.m4a"_s;
    makeTrack(wav, 2.0);
    makeTrack(m4a, 2.0);
    {
        // A writer killed before it closed never wrote the sizes.
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(4);
        file.write(QByteArray(4, '\0'));
        file.seek(40);
        file.write(QByteArray(4, '\0'));
    }
    const std::optional<MeetingAudioRecovery::Inspection> repaired = store.inspectTrackFile(wav);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->frameCount, 32'000);
    EXPECT_NEAR(repaired->duration, 2.0, 1e-6);
    EXPECT_EQ(repaired->byteCount, QFileInfo(wav).size());

    ASSERT_TRUE(store.inspectTrackFile(m4a).has_value());
    cutTo(m4a, QFileInfo(m4a).size() / 2);
    EXPECT_FALSE(store.inspectTrackFile(m4a).has_value());
    EXPECT_FALSE(store.inspectTrackFile(folder + u"/absent.wav"_s).has_value());
    EXPECT_FALSE(store.inspectTrackFile(std::nullopt).has_value());
}
