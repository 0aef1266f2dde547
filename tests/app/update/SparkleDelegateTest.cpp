/*
 * Checks the feed address that the delegate builds from stored settings, the installed models and
 * a host. Each test seeds the fakes, builds a URL and reads its query back: t carries the device
 * identifier, m whether a language model is selected, and s a code for the speech backend. The
 * boolean argument decides whether t is sent, and the first build that needs an identifier stores
 * one for later builds.
 */
#include "app/update/SparkleDelegate.h"

#include "fakes/models/FakeModelInstallQueries.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUrl kFeedHost(u"https://updates.example.com"_s);

// Full decoding resolves every percent sequence, which the exact comparison with a stored
// identifier needs. If a key occurs twice, only the first value is returned.
QString value(const QUrl& url, const QString& key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

TEST(SparkleDelegate, asksForTheAppcastOnTheMakersHost) {
    FakeSettingsStore settings;
    FakeModelInstallQueries models;
    SparkleDelegate delegate(settings, models, kFeedHost);
    const QUrl url = delegate.buildFeedURL(true);
    EXPECT_EQ(url.scheme(), u"https"_s);
    EXPECT_EQ(url.host(), u"updates.example.com"_s);
    EXPECT_EQ(url.path(), u"/appcast.xml"_s);
    QStringList keys;
    for (const auto& [key, item] : QUrlQuery(url).queryItems())
        keys.append(key);
    // Compares the order of the keys as well as their names.
    EXPECT_EQ(keys, (QStringList{u"t"_s, u"m"_s, u"s"_s}));
}

TEST(SparkleDelegate, makesTheDeviceIdentifierOnceAndSendsItOnlyWhileChecksAreOn) {
    FakeSettingsStore settings;
    FakeModelInstallQueries models;
    SparkleDelegate delegate(settings, models, kFeedHost);

    // Building without the identifier must not create one either, so the settings stay untouched.
    const QUrl withoutChecks = delegate.buildFeedURL(false);
    EXPECT_FALSE(QUrlQuery(withoutChecks).hasQueryItem(u"t"_s));
    EXPECT_FALSE(settings.contains(u"analyticsDeviceId"_s));

    const QString first = value(delegate.buildFeedURL(true), u"t"_s);
    EXPECT_FALSE(QUuid::fromString(first).isNull());
    // QUuid writes lower case by itself, so the upper case has to be made before the identifier is
    // stored and sent.
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(settings.values().value(u"analyticsDeviceId"_s).toString(), first);
    EXPECT_EQ(value(delegate.buildFeedURL(true), u"t"_s), first);
    // One write for two builds with checks on: the second build reads the stored value.
    EXPECT_EQ(settings.writes(), QStringList{u"analyticsDeviceId"_s});
}

// The stored identifier is outside input: whatever it holds stays one value
// and cannot add or change keys of the query.
TEST(SparkleDelegate, encodesAStoredIdentifierInFull) {
    // Pasted in raw, this would end t at "id", set m to 1 and s to 9, and cut the rest off as a
    // fragment. The plus sign and %41 test decoding, as they could come back as a space and an A.
    const QString stored = u"id&m=1&s=9#frag +%41/?é"_s;
    FakeSettingsStore settings({{u"analyticsDeviceId"_s, stored}});
    FakeModelInstallQueries models;
    SparkleDelegate delegate(settings, models, kFeedHost);
    const QUrl url = delegate.buildFeedURL(true);
    EXPECT_EQ(url.fragment(), QString());
    EXPECT_EQ(value(url, u"t"_s), stored);
    EXPECT_EQ(value(url, u"m"_s), u"0"_s);
    // No stored backend: the system speech backend.
    EXPECT_EQ(value(url, u"s"_s), u"6"_s);
    // The lookup sees only the first match, so the count is what rules out a second m or s further
    // along.
    EXPECT_EQ(QUrlQuery(url).queryItems().size(), 3);
}

TEST(SparkleDelegate, flagsASelectedLanguageModel) {
    struct Case {
        std::optional<QString> stored;
        const char* m;
    };
    // An empty stored name counts as no selection, just like an absent one; any other name in the
    // table gives 1.
    const Case cases[] = {{std::nullopt, "0"}, {u""_s, "0"}, {u"qwen2.5-3b"_s, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
        FakeSettingsStore settings;
        // Seeds only when a value is given, which keeps the absent key distinct from the empty
        // string.
        if (c.stored)
            settings.seed(u"selectedLLMModelID"_s, *c.stored);
        FakeModelInstallQueries models;
        SparkleDelegate delegate(settings, models, kFeedHost);
        EXPECT_EQ(value(delegate.buildFeedURL(false), u"m"_s), QString::fromLatin1(c.m));
    }
}

TEST(SparkleDelegate, flagsTheSpeechBackendAndTheDownloadedVirevidModel) {
    struct Case {
        const char* name;
        std::optional<QString> backend;
        std::optional<QString> selectedModel;
        bool smallDownloaded;
        bool largeDownloaded;
        const char* s;
    };
    // Backend names are matched exactly, so Qwen3Asr with a capital gives -1 like an unknown name.
    // For virevid the selected model counts if it is on disk, otherwise the one that is: large
    // selected with only small present gives 1. With neither on disk the result is 1.
    const Case cases[] = {
        {"absent backend: the system speech backend", std::nullopt, std::nullopt, false, false, "6"},
        {"parakeet", u"parakeet"_s, std::nullopt, false, false, "0"},
        {"qwen3Asr", u"qwen3Asr"_s, std::nullopt, false, false, "3"},
        {"qwen3Asr with other case", u"Qwen3Asr"_s, std::nullopt, false, false, "-1"},
        {"senseVoice", u"senseVoice"_s, std::nullopt, false, false, "4"},
        {"qwen3Asr17BMLX8Bit", u"qwen3Asr17BMLX8Bit"_s, std::nullopt, false, false, "5"},
        {"appleSpeechTranscriber", u"appleSpeechTranscriber"_s, std::nullopt, false, false, "6"},
        {"unknown backend", u"whisperKit"_s, std::nullopt, false, false, "-1"},
        {"selected small, downloaded", u"virevid"_s, u"ggml-small"_s, true, true, "1"},
        {"selected large, downloaded", u"virevid"_s, u"ggml-large-v3-turbo"_s, true, true, "2"},
        {"selected large, only small on disk", u"virevid"_s, u"ggml-large-v3-turbo"_s, true, false, "1"},
        {"selected small, only large on disk", u"virevid"_s, u"ggml-small"_s, false, true, "2"},
        {"no selection, only large on disk", u"virevid"_s, std::nullopt, false, true, "2"},
        {"unknown selection, nothing on disk", u"virevid"_s, u"ggml-medium"_s, false, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        if (c.backend)
            settings.seed(u"activeASRBackend"_s, *c.backend);
        if (c.selectedModel)
            settings.seed(u"selectedVirevidModel"_s, *c.selectedModel);
        FakeModelInstallQueries models;
        models.smallDownloaded = c.smallDownloaded;
        models.largeDownloaded = c.largeDownloaded;
        SparkleDelegate delegate(settings, models, kFeedHost);
        // Built without the identifier, yet s is still there: the usage flags don't depend on that
        // argument.
        EXPECT_EQ(value(delegate.buildFeedURL(false), u"s"_s), QString::fromLatin1(c.s));
    }
}
