/*
 * Checks when Parakeet may stand in for Apple Speech, which activities block a restart, and how
 * decisions and blockers are written as text. There is no fixture or shared state: each test calls
 * the policy with plain values and compares the results. Texts are pinned verbatim, so a changed
 * spelling shows up here as a failure.
 */
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace AppleSpeechTransientAssetPolicy;

// An explicit language decides alone: English passes on a German system, German fails on an
// English one. Automatic defers to the system language, and having no system language counts as
// allowed.
TEST(AppleSpeechTransientAssetPolicy, parakeetFallbackOnlyForEnglish) {
    using L = TranscriptionLanguage;
    struct Case {
        L language;
        std::optional<L> system;
        bool allowed;
    };
    const Case cases[] = {
        {L::english, std::nullopt, true},     {L::english, L::german, true},
        {L::german, std::nullopt, false},     {L::german, L::english, false},
        {L::automatic, L::english, true},     {L::automatic, std::nullopt, true},
        {L::automatic, L::german, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isParakeetFallbackAllowed(c.language, c.system), c.allowed)
            << transcriptionLanguageCode(c.language).toStdString() << " system="
            << (c.system ? transcriptionLanguageCode(*c.system).toStdString() : std::string("none"));
    }
}

TEST(AppleSpeechTransientAssetPolicy, restartBlockersNameEveryFieldInOrder) {
    RestartBlockers none;
    EXPECT_FALSE(none.any());
    // Comparing the whole string pins field order and separators too, so a field added to the text
    // must also be added here and to the table below.
    EXPECT_EQ(none.text(),
              u"RestartBlockers(isRecording: false, isTranscribing: false, hasTranscriptionOwner: false, "
              u"transcriptionGateBusy: false, importsActive: false, translating: false, llmBusy: false, "
              u"installingAppleSpeechAsset: false, meetingActive: false, installingUpdate: false, "
              u"speakerDetectionRunning: false)"_s);

    // Each field alone blocks, and shows as true under its own name.
    const std::pair<bool RestartBlockers::*, const char*> fields[] = {
        {&RestartBlockers::isRecording, "isRecording"},
        {&RestartBlockers::isTranscribing, "isTranscribing"},
        {&RestartBlockers::hasTranscriptionOwner, "hasTranscriptionOwner"},
        {&RestartBlockers::transcriptionGateBusy, "transcriptionGateBusy"},
        {&RestartBlockers::importsActive, "importsActive"},
        {&RestartBlockers::translating, "translating"},
        {&RestartBlockers::llmBusy, "llmBusy"},
        {&RestartBlockers::installingAppleSpeechAsset, "installingAppleSpeechAsset"},
        {&RestartBlockers::meetingActive, "meetingActive"},
        {&RestartBlockers::installingUpdate, "installingUpdate"},
        {&RestartBlockers::speakerDetectionRunning, "speakerDetectionRunning"},
    };
    for (const auto& [field, name] : fields) {
        SCOPED_TRACE(name);
        // A fresh object per pass keeps earlier flags out; with a shared one the count below would
        // fail from the second field on.
        RestartBlockers blockers;
        blockers.*field = true;
        EXPECT_TRUE(blockers.any());
        // Shows that the comparison operator takes this field into account.
        EXPECT_NE(blockers, none);
        const QString text = blockers.text();
        EXPECT_TRUE(text.contains(QString::fromLatin1(name) + u": true"_s)) << text.toStdString();
        // Exactly one match means no other field turned true along with the one set.
        EXPECT_EQ(text.count(u": true"_s), 1);
    }
}

TEST(AppleSpeechTransientAssetPolicy, decisionsPrintTheirCaseNames) {
    EXPECT_EQ(notReadyDecisionName(NotReadyDecision::proceedWithAppleSpeech), u"proceedWithAppleSpeech"_s);
    EXPECT_EQ(notReadyDecisionName(NotReadyDecision::fallbackToParakeet), u"fallbackToParakeet"_s);
    EXPECT_EQ(notReadyDecisionName(NotReadyDecision::failVisibly), u"failVisibly"_s);
}
