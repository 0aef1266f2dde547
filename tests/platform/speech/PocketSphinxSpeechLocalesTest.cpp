/*
 * Checks how locale identifiers are matched to a known model and when that model counts as
 * installed. Support is fixed knowledge that holds even for a root folder that does not exist,
 * whereas installation depends on the model's files under that root. The tests use a missing root
 * for the first and temporary folders for the second, and the last one uses the machine's own
 * model.
 */
#include "platform/speech/PocketSphinxSpeechLocales.h"

#include "PocketSphinxModelFolder.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(PocketSphinxSpeechLocales, findsTheSupportedLocaleInAnySpelling) {
    PocketSphinxSpeechLocales locales(u"/nonexistent"_s);
    struct Case {
        QString identifier;
        std::optional<QString> expected;
    };
    // Case, hyphen or underscore, and surrounding whitespace do not matter, so " en-us\n" gives
    // en_US. A bare language, another region, an empty string or a doubled separator gives no
    // match, not a nearest guess.
    const Case cases[] = {
        {u"en_US"_s, u"en_US"_s}, {u"en-US"_s, u"en_US"_s}, {u"EN_us"_s, u"en_US"_s},
        {u" en-us\n"_s, u"en_US"_s}, {u"en"_s, std::nullopt}, {u"en_GB"_s, std::nullopt},
        {u"de_DE"_s, std::nullopt}, {u""_s, std::nullopt}, {u"en__US"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(runTask(locales.supportedLocaleEquivalent(c.identifier)), c.expected);
    }
}

TEST(PocketSphinxSpeechLocales, supportsTheLocalesWithAKnownModelPackage) {
    PocketSphinxSpeechLocales locales(u"/nonexistent"_s);
    EXPECT_TRUE(locales.isAvailable());
    EXPECT_EQ(runTask(locales.supportedLocales()), QStringList{u"en_US"_s});
    const std::optional<PocketSphinxModel> model = locales.model(u"en-us"_s);
    // Stops here if there is no model, because the lines below dereference it.
    ASSERT_TRUE(model);
    EXPECT_EQ(model->locale, u"en_US"_s);
    EXPECT_EQ(model->package, u"pocketsphinx-en-us"_s);
    EXPECT_EQ(model->acousticModel, u"/nonexistent/en-us/en-us"_s);
    EXPECT_EQ(model->languageModel, u"/nonexistent/en-us/en-us.lm.bin"_s);
    EXPECT_EQ(model->dictionary, u"/nonexistent/en-us/cmudict-en-us.dict"_s);
    EXPECT_FALSE(locales.model(u"fr_FR"_s));
}

TEST(PocketSphinxSpeechLocales, aCompleteModelFolderIsInstalled) {
    TempDir root;
    layOutPocketSphinxModel(root.path());
    PocketSphinxSpeechLocales locales(root.path());
    EXPECT_EQ(runTask(locales.installedLocales()), QStringList{u"en_US"_s});
}

// A model with any file missing or empty cannot be loaded, so it is no
// installed locale.
TEST(PocketSphinxSpeechLocales, aModelFolderMissingAFileIsNotInstalled) {
    TempDir probe;
    const QStringList files = layOutPocketSphinxModel(probe.path()).requiredFiles();
    // Stops the test if the list is empty or changes size, since the loop would otherwise pass
    // without checking every file. Nine files, each missing and then empty, make 18 rounds.
    ASSERT_EQ(files.size(), 9);
    for (qsizetype at = 0; at < files.size(); ++at) {
        for (const bool empty : {false, true}) {
            // A fresh folder each round keeps exactly one file broken at a time.
            TempDir root;
            const PocketSphinxModel model = layOutPocketSphinxModel(root.path());
            // Taken from this round's model, as the paths in the outer list point into the probe
            // folder.
            const QString broken = model.requiredFiles().at(at);
            SCOPED_TRACE((broken + (empty ? u" empty"_s : u" missing"_s)).toStdString());
            if (empty)
                QFile(broken).resize(0);
            else
                ASSERT_TRUE(QFile::remove(broken));
            PocketSphinxSpeechLocales locales(root.path());
            EXPECT_FALSE(locales.isInstalled(model));
            EXPECT_TRUE(runTask(locales.installedLocales()).isEmpty());
            // A broken model stays supported; only its installed state changes.
            EXPECT_EQ(runTask(locales.supportedLocales()), QStringList{u"en_US"_s});
        }
    }
}

TEST(PocketSphinxSpeechLocales, theInstalledEnglishModelIsInstalled) {
    REQUIRE_ENGLISH_SPEECH_MODEL();
    // Built without a root, so it looks in its default location, where the real model must be.
    PocketSphinxSpeechLocales locales;
    EXPECT_EQ(runTask(locales.installedLocales()), QStringList{u"en_US"_s});
}
