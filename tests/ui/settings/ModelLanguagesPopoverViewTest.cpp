/*
 * Opens the language popovers of a benchmarked model and of the system speech card in one QML
 * window, and drives both links and the card with keys and mouse. LanguagesViewRig builds the
 * chain from seeded settings and a fake system speech to the state, from there to the two view
 * models, and last the view that shows them. Work that finishes later, such as getting the card
 * ready or switching the backend, is awaited with a time limit.
 */
#include "SettingsViewHarness.h"
#include "fakes/platform/FakeDialogService.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/StateSystemSpeech.h"
#include "state/VirevidState.h"
#include "support/HangBound.h"
#include "ui/speechmodels/AppleSpeechModelCardViewModel.h"
#include "ui/speechmodels/ModelLanguageBenchmarkPopoverViewModel.h"

#include <QColor>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct LanguagesViewRig {
    LanguagesViewRig() {
        // The settings are seeded and the fake's languages offered before the state is made from
        // them. Starting on another backend lets a test see system speech being put in use.
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        speech.offer({u"en_US"_s}, {u"en_US"_s});
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setSelectedLanguageCode(u"en"_s);
        card = std::make_unique<AppleSpeechModelCardViewModel>(*state, dialogs);
        // One mapped language enables the card's link and gives its popover a single row.
        state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
        std::vector<TranscriptionLanguage> languages = virevidLanguages();
        std::sort(languages.begin(), languages.end(), transcriptionLanguageModelCardOrder);
        benchmark = std::make_unique<ModelLanguageBenchmarkPopoverViewModel>(
            *state, harness.settings, u"Virevid Small languages"_s, languages, ASRLanguageBenchmarkModel::virevidSmall);
        view.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ModelLanguagesHost.qml")),
                  {{u"card"_s, QVariant::fromValue(card.get())}, {u"benchmark"_s, QVariant::fromValue(benchmark.get())}});
    }
    // The view goes first, since its items hold bare pointers to the view models, and the card
    // goes before the state it was built on. Posted work is then run while the harness and the
    // fakes still exist, as members are destroyed only after this body.
    ~LanguagesViewRig() {
        view.view.reset();
        card.reset();
        state.reset();
        runPostedWork();
    }

    QObject* popover(const QString& name) const { return view.root()->findChild<QObject*>(name); }
    bool isOpen(const QString& name) const {
        QObject* popup = popover(name);
        return popup && popup->property("visible").toBool();
    }

    StateHarness harness;
    FakeSystemSpeech speech{harness};
    std::unique_ptr<VirevidState> state;
    FakeDialogService dialogs;
    std::unique_ptr<AppleSpeechModelCardViewModel> card;
    std::unique_ptr<ModelLanguageBenchmarkPopoverViewModel> benchmark;
    SettingsViewHarness view;
};

} // namespace

// Space or Return on a link opens its popover with the keyboard in the
// search field; typing filters; Escape closes it and the link has the
// keyboard again.
TEST(ModelLanguagesPopoverView, aLinkOpensItsPopoverIntoTheSearchFieldAndEscapeReturnsToTheLink) {
    LanguagesViewRig rig;
    ASSERT_TRUE(rig.view.activate());
    struct Case {
        const char* link;
        const char* popup;
        Qt::Key key;
        QString search;
    };
    // The first search is a language code, which the benchmark popover searches; the second is the
    // mapped locale en_US in lower case. Each leaves one row.
    const Case cases[] = {
        {"benchmarkLanguagesLink", "benchmarkLanguagesPopover", Qt::Key_Space, u"yue"_s},
        {"modelCardLanguagesLink", "modelLanguagesPopover", Qt::Key_Return, u"en_us"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        QQuickItem* link = rig.view.item(QString::fromLatin1(c.link));
        ASSERT_TRUE(link);
        // The Tab reason makes this count as focus from the keyboard, which is what the focus ring
        // needs.
        link->forceActiveFocus(Qt::TabFocusReason);
        rig.view.settle();
        EXPECT_TRUE(rig.view.focusRingShows());
        rig.view.press(c.key);
        ASSERT_TRUE(rig.isOpen(QString::fromLatin1(c.popup)));
        EXPECT_EQ(rig.view.focusedAmong({u"modelLanguagesSearchField"_s}), u"modelLanguagesSearchField"_s);
        for (const QChar character : c.search)
            QTest::keyClick(rig.view.view.get(), character.toLatin1());
        rig.view.settle();
        QList<QQuickItem*> rows;
        for (QQuickItem* row : rig.view.items(u"modelLanguageRow"_s)) {
            if (row->isVisible())
                rows.append(row);
        }
        EXPECT_EQ(rows.size(), 1);
        rig.view.press(Qt::Key_Escape);
        EXPECT_FALSE(rig.isOpen(QString::fromLatin1(c.popup)));
        EXPECT_EQ(rig.view.focusedAmong({QString::fromLatin1(c.link)}), QString::fromLatin1(c.link));
    }
    // The card's popover starts each opening with an empty search.
    rig.view.item(u"modelCardLanguagesLink"_s)->forceActiveFocus(Qt::TabFocusReason);
    // The loop typed "en_us" into this popover's search before Escape closed it, so an empty field
    // shows that opening starts afresh.
    rig.view.press(Qt::Key_Space);
    ASSERT_TRUE(rig.isOpen(u"modelLanguagesPopover"_s));
    EXPECT_EQ(rig.view.shown(u"modelLanguagesSearchField"_s)->property("text").toString(), QString());
    EXPECT_EQ(rig.view.items(u"modelLanguageRow"_s).size(), 1);
}

TEST(ModelLanguagesPopoverView, theSystemSpeechLinkStaysShutWithoutLanguages) {
    LanguagesViewRig rig;
    ASSERT_TRUE(rig.view.activate());
    // The mapping is taken away while the view is up, so the link must become disabled by
    // following the state. The focus and the key press are tried all the same, to show that the
    // keyboard cannot open it either.
    rig.state->setAppleSpeechLanguageMappings({});
    rig.view.settle();
    QQuickItem* link = rig.view.item(u"modelCardLanguagesLink"_s);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isEnabled());
    link->forceActiveFocus(Qt::TabFocusReason);
    rig.view.press(Qt::Key_Space);
    EXPECT_FALSE(rig.isOpen(u"modelLanguagesPopover"_s));
}

TEST(ModelLanguagesPopoverView, aLinkTurnsPrimaryUnderThePointerAndBackWhenItLeaves) {
    LanguagesViewRig rig;
    QQuickItem* link = rig.view.item(u"benchmarkLanguagesLink"_s);
    ASSERT_TRUE(link);
    QQuickItem* title = link->findChild<QQuickItem*>(u"modelLanguagesLinkTitle"_s);
    QQuickItem* chevron = link->findChild<QQuickItem*>(u"modelLanguagesLinkChevron"_s);
    ASSERT_TRUE(title && chevron);
    // Colours are compared with the one read before the pointer moves, not with fixed values, so
    // the test needs no knowledge of the theme.
    const QColor resting = title->property("color").value<QColor>();
    QTest::mouseMove(rig.view.view.get(), link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint());
    rig.view.settle();
    const QColor hovered = title->property("color").value<QColor>();
    EXPECT_NE(hovered, resting);
    EXPECT_EQ(chevron->property("color").value<QColor>(), hovered);
    QTest::mouseMove(rig.view.view.get(), QPoint(500, 740));
    rig.view.settle();
    EXPECT_EQ(title->property("color").value<QColor>(), resting);
}

// Return on the focused system speech card clicks it: ready, it becomes the
// backend in use and the in-use mark shows.
TEST(ModelLanguagesPopoverView, returnOnTheReadySystemSpeechCardPutsItInUse) {
    LanguagesViewRig rig;
    ASSERT_TRUE(rig.view.activate());
    // The card is told by hand that it is on screen, and readiness arrives later through the event
    // loop, so the wait has to come before Return.
    rig.card->appeared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.card->isReady(); }, kHangBoundMs));
    QQuickItem* card = rig.view.item(u"modelCard_systemSpeech"_s);
    ASSERT_TRUE(card);
    card->forceActiveFocus(Qt::TabFocusReason);
    rig.view.settle();
    EXPECT_TRUE(rig.view.focusRingShows());
    EXPECT_EQ(SettingsViewHarness::accessibleName(card), u"System speech"_s);
    rig.view.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.state->activeBackend() == u"appleSpeechTranscriber"_s; },
                                kHangBoundMs));
    rig.view.settle();
    EXPECT_TRUE(rig.view.shows(u"modelCardInUseMark"_s));
}

// A settings window is kept when closed: opened again, its system speech
// card comes on screen again and asks the system anew, and while hidden it
// raises no alert, which waits for the window to show.
TEST(ModelLanguagesPopoverView, theSystemSpeechCardProbesAgainWhenItsWindowIsShownAgain) {
    LanguagesViewRig rig;
    ASSERT_TRUE(rig.view.activate());
    // The first probe must be done before the window is hidden; else its late queries could pass
    // for new ones below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.card->isReady(); }, kHangBoundMs));
    rig.view.view->hide();
    rig.view.settle();
    rig.state->setAppleSpeechAssetErrorMessage(u"The model package is missing"_s);
    rig.view.settle();
    EXPECT_EQ(rig.dialogs.count(), 0) << "an alert for a window nobody sees";
    // Counted while the window is hidden, so only queries made after it shows again can raise the
    // number. The alert held back is then raised exactly once.
    const int probes = rig.speech.locales.supportedQueries;
    rig.view.view->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.speech.locales.supportedQueries > probes; }, kHangBoundMs));
    EXPECT_EQ(rig.dialogs.count(), 1);
}
