/*
 * Checks the view models behind the two language popovers without any view: which languages they
 * list and find, what each row says, and which figure is marked green. PopoverGround makes both
 * kinds over one state and one set of settings and feature flags, and puts a model tester on the
 * rows of each. The green mark depends on those flags, on a setting and on the languages the state
 * has for system speech, so tests set them on the ground and then read the rows.
 */
#include "recognition/catalog/ASRBackend.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/speechmodels/AppleSpeechLanguagesPopoverViewModel.h"
#include "ui/speechmodels/ModelLanguageBenchmarkPopoverViewModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using Language = TranscriptionLanguage;
using Model = ASRLanguageBenchmarkModel;

namespace {

struct PopoverGround {
    StateHarness harness;
    // Made from the harness above it, so the order of the two members matters: the state is built
    // after the harness and destroyed before it.
    std::unique_ptr<VirevidState> state = harness.makeState();

    // The model's languages in display order, as the section hands them over.
    static std::vector<Language> sorted(std::vector<Language> languages) {
        std::sort(languages.begin(), languages.end(), transcriptionLanguageModelCardOrder);
        return languages;
    }
    std::unique_ptr<ModelLanguageBenchmarkPopoverViewModel> benchmark(Model model, std::vector<Language> languages) {
        auto made = std::make_unique<ModelLanguageBenchmarkPopoverViewModel>(*state, harness.settings, u"Languages"_s,
                                                                             sorted(std::move(languages)), model);
        watch(made->rows());
        return made;
    }
    std::unique_ptr<AppleSpeechLanguagesPopoverViewModel> systemSpeech(QHash<Language, QString> mappings) {
        auto made = std::make_unique<AppleSpeechLanguagesPopoverViewModel>(*state, harness.settings,
                                                                           std::move(mappings));
        watch(made->rows());
        return made;
    }
    // The tester goes with the rows it watches.
    static void watch(ModelLanguageRowsModel* rows) { new QAbstractItemModelTester(rows, rows); }
};

std::vector<Language> languagesOf(ModelLanguagesPopoverViewModel& popover) {
    std::vector<Language> shown;
    for (const ModelLanguageRow& row : popover.rows()->rows())
        shown.push_back(row.language);
    return shown;
}

// Finds the first row for the language. With none, it records a failure but lets the test go on
// with a default row, which is static so that the returned reference stays valid after the call.
const ModelLanguageRow& rowOf(ModelLanguagesPopoverViewModel& popover, Language language) {
    for (const ModelLanguageRow& row : popover.rows()->rows()) {
        if (row.language == language)
            return row;
    }
    static const ModelLanguageRow missing;
    ADD_FAILURE() << "no row for " << transcriptionLanguageCode(language).toStdString();
    return missing;
}

} // namespace

TEST(ModelLanguageBenchmarkPopoverViewModel, searchesNativeAndEnglishNamesAndCodesIgnoringCaseButNotAccents) {
    PopoverGround ground;
    const std::vector<Language> all{Language::english, Language::spanish, Language::cantonese,
                                    Language::haitianCreole, Language::estonian};
    auto popover = ground.benchmark(Model::virevidTurbo, all);
    EXPECT_EQ(popover->filteredLanguages(), PopoverGround::sorted(all));
    struct Case {
        QString search;
        std::vector<Language> found;
    };
    // "yue" and "et" are language codes: the names Cantonese and Estonian hold neither. "ESPAÑOL"
    // is found and "Espanol" is not, so case is folded but ñ and n stay different letters.
    const Case cases[] = {
        {u"yue"_s, {Language::cantonese}},
        {u"CANTONESE"_s, {Language::cantonese}},
        {u"Español"_s, {Language::spanish}},
        {u"ESPAÑOL"_s, {Language::spanish}},
        {u"Espanol"_s, {}},
        {u"spanish"_s, {Language::spanish}},
        {u"et"_s, {Language::estonian}},
        // Not trimmed: a blank finds the names that hold one.
        {u" "_s, {Language::haitianCreole}},
        {u"zzz"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        // One popover takes all searches in turn, so each must start from the full list: "spanish"
        // finds its row again after "Espanol" has left none. filteredLanguages() and the rows are
        // compared apart, because the two must agree.
        popover->setSearchText(c.search);
        EXPECT_EQ(popover->filteredLanguages(), c.found);
        EXPECT_EQ(languagesOf(*popover), c.found);
    }
    popover->setSearchText(QString());
    EXPECT_EQ(popover->rows()->count(), static_cast<int>(all.size()));
}

TEST(AppleSpeechLanguagesPopoverViewModel, listsTheMappedLanguagesInDisplayOrderAndSearchesLocalesNotCodes) {
    PopoverGround ground;
    // Four mappings give three rows: automatic is not a language to list and is dropped, though it
    // shares its locale with English.
    auto popover = ground.systemSpeech({{Language::cantonese, u"zh-HK"_s},
                                        {Language::spanish, u"es-ES"_s},
                                        {Language::english, u"en-US"_s},
                                        {Language::automatic, u"en-US"_s}});
    EXPECT_EQ(popover->filteredLanguages(),
              (std::vector<Language>{Language::english, Language::spanish, Language::cantonese}));
    struct Case {
        QString search;
        std::vector<Language> found;
    };
    // Cantonese is found by its mapped locale zh-HK, in either case, but not by its code yue,
    // which the benchmark popover does search.
    const Case cases[] = {
        {u"yue"_s, {}},
        {u"zh-hk"_s, {Language::cantonese}},
        {u"EN-US"_s, {Language::english}},
        {u"Español"_s, {Language::spanish}},
        {u"Espanol"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        popover->setSearchText(c.search);
        EXPECT_EQ(languagesOf(*popover), c.found);
    }
    EXPECT_EQ(ground.systemSpeech({})->rows()->count(), 0);
}

TEST(ModelLanguagesPopoverViewModel, rowsShowNamesFiguresAndDashesWithTheirNotes) {
    PopoverGround ground;
    auto senseVoice = ground.benchmark(Model::senseVoice, {Language::english, Language::simplifiedChinese,
                                                           Language::german});
    const ModelLanguageRow& english = rowOf(*senseVoice, Language::english);
    EXPECT_EQ(english.nativeName, u"English"_s);
    // The native and the English name would be the same word here, so the second one is left empty
    // instead of shown twice.
    EXPECT_TRUE(english.englishName.isEmpty());
    EXPECT_EQ(english.valueText, u"8.5% WER"_s);
    const ModelLanguageRow& chinese = rowOf(*senseVoice, Language::simplifiedChinese);
    EXPECT_EQ(chinese.valueText, u"7.7% CER"_s);
    EXPECT_FALSE(chinese.englishName.isEmpty());
    EXPECT_NE(chinese.englishName, chinese.nativeName);
    const ModelLanguageRow& german = rowOf(*senseVoice, Language::german);
    EXPECT_FALSE(german.hasFigure);
    EXPECT_EQ(german.valueText, u"—"_s);
    // A benchmark popover explains its dash with a help text; the system speech popover below
    // shows the same dash without one.
    EXPECT_FALSE(german.help.isEmpty());

    auto systemSpeech = ground.systemSpeech({{Language::latvian, u"lv-LV"_s}});
    const ModelLanguageRow& latvian = rowOf(*systemSpeech, Language::latvian);
    EXPECT_EQ(latvian.valueText, u"—"_s);
    EXPECT_TRUE(latvian.help.isEmpty());
}

// The green figure: at most 20, and no model that can be used here lower.
TEST(ModelLanguagesPopoverViewModel, greenMarksTheLowestUsableFigureUpToTwenty) {
    PopoverGround ground;
    struct Case {
        const char* name;
        Model model;
        Language language;
        bool qwen3System;
        bool green;
    };
    // The four Korean cases form two pairs. While Qwen3 can run, its figure takes the green and
    // Turbo's goes without; once it cannot, Turbo becomes the lowest that counts and is green,
    // while Qwen3 has none.
    const Case cases[] = {
        // Icelandic's lowest figure is 19.7 and Latvian's 20.3.
        {"lowest under 20", Model::virevidTurbo, Language::icelandic, true, true},
        {"lowest over 20", Model::virevidTurbo, Language::latvian, true, false},
        {"second over 20", Model::parakeet, Language::latvian, true, false},
        {"Qwen3 lower", Model::virevidTurbo, Language::korean, true, false},
        {"Qwen3 lowest", Model::qwen3ASR17B, Language::korean, true, true},
        // A system that cannot run Qwen3: its figure is never green and no
        // longer stops the others.
        {"Qwen3 unusable", Model::qwen3ASR17B, Language::korean, false, false},
        {"Qwen3 left out", Model::virevidTurbo, Language::korean, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ground.harness.osFeatures.qwen3ASRSystem = c.qwen3System;
        auto popover = ground.benchmark(c.model, {c.language});
        const ModelLanguageRow& row = rowOf(*popover, c.language);
        // The figure is shown in each case, even for a model this system cannot run; only the mark
        // and the spoken note depend on the others.
        EXPECT_TRUE(row.hasFigure);
        EXPECT_EQ(row.isBest, c.green);
        EXPECT_EQ(row.accessibleValue.isEmpty(), !c.green);
    }
}

// System speech's Cantonese figure is the lowest once Qwen3 cannot run.
TEST(ModelLanguagesPopoverViewModel, systemSpeechCompetesOnlyWhereItCanRunAndHasTheLanguage) {
    PopoverGround ground;
    ground.harness.osFeatures.qwen3ASRSystem = false;
    const QHash<Language, QString> cantonese{{Language::cantonese, u"zh-HK"_s}};

    auto shown = ground.systemSpeech(cantonese);
    EXPECT_TRUE(rowOf(*shown, Language::cantonese).isBest);
    // The system speech popover gives its figures no spoken note.
    EXPECT_TRUE(rowOf(*shown, Language::cantonese).accessibleValue.isEmpty());

    // The benchmark popover asks the state which languages system speech has.
    EXPECT_FALSE(ground.benchmark(Model::appleSpeech, {Language::cantonese})->isCandidate(Model::appleSpeech,
                                                                                          Language::cantonese));
    // Made before the state knows the mapping and kept across the change: the row is first not
    // green and then green in the same popover, so it must follow the state. The row is looked up
    // anew each time rather than held.
    auto benchmark = ground.benchmark(Model::appleSpeech, {Language::cantonese});
    EXPECT_FALSE(rowOf(*benchmark, Language::cantonese).isBest);
    ground.state->setAppleSpeechLanguageMappings(cantonese);
    EXPECT_TRUE(rowOf(*benchmark, Language::cantonese).isBest);

    ground.harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    EXPECT_FALSE(rowOf(*ground.systemSpeech(cantonese), Language::cantonese).isBest);
    // The setting goes back on, so that the missing system feature is the only thing left to rule
    // system speech out.
    ground.harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    ground.harness.osFeatures.systemSpeechAnalyzer = false;
    EXPECT_FALSE(rowOf(*ground.systemSpeech(cantonese), Language::cantonese).isBest);
}
