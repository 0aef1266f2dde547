// The note card's re-transcription in the composed program: set once the
// state is attached, and answered by the one meeting coordinator.
#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "state/VirevidState.h"
#include "state/meeting/MeetingState.h"
#include "support/LogCapture.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace app_meeting_retranscription_test {


TEST(ApplicationMeetingsReTranscription, theNoteCardHookReachesTheCoordinator) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    // Built before the services, so that they start with the temporary home and the private sound
    // server; it is also destroyed before the folder and daemon it points to.
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    {
        // The app holds on to the services by reference, so this inner block ends its life before
        // they are reset below.
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        const auto& hook = app.state().meetings().meetingReTranscription;
        // An assertion rather than an expectation, because the hook is called further down and an
        // empty one could not be.
        ASSERT_TRUE(static_cast<bool>(hook));

        // A meeting note the library does not list: the coordinator refuses
        // it as inactive, so the hook led to it.
        TempDir session;
        // Closing the file flushes it, so the manifest is on disk before the hook runs.
        QFile manifest(session.file(u"manifest.json"_s));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("{}");
        manifest.close();
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 04:00"_s, 1'830'000'000.0,
                                              MessageSourceType::meeting, std::nullopt);
        note->setMeetingSessionID(QUuid::createUuid());
        // Only the manifest exists in the session folder; the audio file is named here but never
        // created.
        note->setAudioFileURLString(QUrl::fromLocalFile(session.file(u"combined.m4a"_s)).toString());
        LogCapture log;
        EXPECT_FALSE(runTask(hook(note)));
        // False alone could come from another refusal; the logged reason shows which check turned
        // the note away.
        EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe rejected: message inactive or no state"_s))
            << log.lines().join(u'\n').toStdString();
        // A refused note must not stay marked as being re-transcribed.
        EXPECT_TRUE(services->meetingCoordination->coordinator().reTranscribingMessageIDs().isEmpty());
    }
    services.reset();
}

} // namespace app_meeting_retranscription_test
