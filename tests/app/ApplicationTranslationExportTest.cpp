// Translation and export in the composed program: the card's hooks reach the
// translation over the machine's Apertium, the export entry has its
// subtitle panel, and the note pages' exports share its translated runs.
#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "fakes/library/ReloadAndWait.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/textservices/TextServicesState.h"
#include "state/textservices/TranscriptTranslation.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/detail/DetailExportServices.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Builds the whole program from its Linux services, with a fake settings store, a private home and
// a private sound server, and drives it through its state as the interface would. It first checks
// how the export and translation objects are wired, then sends one note through the translate hook
// to Apertium and reads the result back from the same note object.
TEST(ApplicationTranslationExport, theCardsTranslateReachesApertiumAndTheExportHasItsPanels) {
    REQUIRE_TOOLS(u"apertium"_s);
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    // Set up before the services are created, so that they start with the private home and sound
    // server in place.
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    ASSERT_NE(services->translationFramework, nullptr);
    {
        // The app borrows the services by reference, so its block has to close before they are
        // reset.
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        EXPECT_NE(app.transcriptTranslation(), nullptr);
        // Tests only that the hook is set; calling it would start an export.
        EXPECT_TRUE(app.state().exportMessage);
        EXPECT_NE(services->subtitleExportSavePanel, nullptr);
        // A note page's SRT and WebVTT translate through the same registry.
        ASSERT_NE(services->detailExports, nullptr);
        ASSERT_NE(services->subtitleTranslationRuns, nullptr);
        // Compares addresses: the note pages must hold the very object the services own, not a
        // second one set up alike.
        EXPECT_EQ(services->detailExports->translationRuns, services->subtitleTranslationRuns.get());
        EXPECT_TRUE(services->subtitleTranslationRuns->canTranslate());
        EXPECT_NE(services->detailExports->files, nullptr);
        EXPECT_TRUE(services->detailExports->keyWindow);
        EXPECT_TRUE(services->detailExports->preferredLanguages);

        // Saves go only to a library whose index was loaded.
        ASSERT_TRUE(reloadAndWait(*services->library));
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:10"_s, 1'798'708'200.0,
                                              MessageSourceType::recorded, std::nullopt);
        // The blank line makes two paragraphs, which must come back as two entries in the same
        // order.
        note->setText(u"The house is big.\n\nWe are going to the beach with our friends."_s);
        app.state().setMessages({note});
        TextServicesState& textServices = app.state().textServices();
        ASSERT_TRUE(textServices.translateToLanguage);
        EXPECT_TRUE(textServices.translateMenuState(*note, true).showsTranslate);
        // "Started" says only that the request was taken; the text arrives later, hence the wait
        // below.
        EXPECT_EQ(textServices.translateToLanguage(note, u"es"_s),
                  static_cast<int>(TranslationRequestOutcome::started));
        ASSERT_TRUE(spinUntil([&] { return !app.state().isTranslating(); }));
        ASSERT_TRUE(note->translatedText());
        // The translation is stored as a JSON array in a string. Text that does not parse gives an
        // empty array, so the size check catches it before the entries are indexed.
        const QJsonArray stored = QJsonDocument::fromJson(note->translatedText()->toUtf8()).array();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_TRUE(stored[0].toString().contains(u"casa"_s)) << stored[0].toString().toStdString();
        EXPECT_TRUE(stored[1].toString().contains(u"playa"_s)) << stored[1].toString().toStdString();
        EXPECT_EQ(app.state().translationTargetLanguage(), u"es"_s);
        EXPECT_EQ(textServices.effectiveTranslationFailure(*note), std::nullopt);
    }
    services.reset();
}
