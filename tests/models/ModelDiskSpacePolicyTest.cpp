/*
 * Checks how free space is turned into an assessment of low, sufficient or unknown, and how that
 * assessment is worded for the log, the user and a report. Fake capacities are set per folder, the
 * policy measures a models folder together with the caches folder, and the smaller known figure
 * decides. The fake also records which folders were asked, which shows how a missing path is
 * resolved. The report's line takes a separate route and leaves the caches folder out.
 */
#include "models/ModelDiskSpacePolicy.h"

#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

using Assessment = ModelDiskSpacePolicy::Assessment;

// The constructor makes the caches and store folders, since the policy climbs from a missing path
// to its nearest existing parent. Without them it would ask about another folder than the one the
// test set a figure for.
class ModelDiskSpacePolicyTest : public ::testing::Test {
protected:
    ModelDiskSpacePolicyTest() {
        QDir().mkpath(caches());
        QDir().mkpath(store());
    }

    // The canonical path removes links from the temporary folder's own path. Capacities are looked
    // up and compared by path text, so two spellings of one folder would not match.
    QString root() const { return QFileInfo(m_root.path()).canonicalFilePath(); }
    QString caches() const { return root() + u"/cache"_s; }
    QString data() const { return root() + u"/data"_s; }
    QString store() const { return data() + u"/Murmurscribe/Models"_s; }

    // With no data folder given, the policy falls back to the home folder, for which the root
    // stands here.
    ModelDiskSpacePolicy policy(const QString& applicationSupport = {}) {
        return ModelDiskSpacePolicy(LinuxFileOps::shared(), volumes, caches(), applicationSupport, root());
    }

    TempDir m_root;
    FakeVolumeCapacity volumes;
};

TEST_F(ModelDiskSpacePolicyTest, aMissingFolderIsMeasuredOnItsNearestExistingParent) {
    volumes.availableByFolder = {{store(), 20'000'000'000}, {caches(), 30'000'000'000}};

    EXPECT_EQ(policy().assessment({store() + u"/not-yet/inner"_s}), Assessment::sufficient(20'000'000'000));
    // Two missing levels, not-yet and inner, are climbed before the store is asked. The caches
    // folder follows, and its 30 GB does not lower the answer of 20 GB.
    EXPECT_EQ(volumes.asked(), QStringList({store(), caches()}));
}

TEST_F(ModelDiskSpacePolicyTest, theSmallestKnownCapacityDecides) {
    struct Case {
        const char* name;
        std::optional<qint64> store;
        std::optional<qint64> caches;
        bool storeFails;
        Assessment expected;
    };
    // Low means strictly under 15,000,000,000 bytes. A folder without a figure is left out of the
    // comparison, and the result is unknown when none remains. A negative figure is not skipped:
    // -5 is the smallest, and it makes the whole answer unknown despite 16 GB on the other volume.
    const Case cases[] = {
        {"caches on a fuller volume", 40'000'000'000, 14'999'999'999, false, Assessment::low(14'999'999'999)},
        {"exactly the threshold", 15'000'000'000, 90'000'000'000, false, Assessment::sufficient(15'000'000'000)},
        {"one byte below", 14'999'999'999, 90'000'000'000, false, Assessment::low(14'999'999'999)},
        {"store unknown, caches known", std::nullopt, 16'000'000'000, false, Assessment::sufficient(16'000'000'000)},
        {"store fails, caches known", 1, 16'000'000'000, true, Assessment::sufficient(16'000'000'000)},
        {"nothing known", std::nullopt, std::nullopt, false, Assessment::unknown()},
        {"a negative figure", -5, 16'000'000'000, false, Assessment::unknown()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVolumeCapacity fresh;
        // This is the answer for folders without an entry of their own, so a case that gives no
        // figure gets "not known" instead of a default number.
        fresh.available = std::nullopt;
        if (c.store)
            fresh.availableByFolder.insert(store(), *c.store);
        if (c.caches)
            fresh.availableByFolder.insert(caches(), *c.caches);
        // Fails for one folder and passes the others on, so a case can mix an error with a good
        // answer. In the failing case the store's figure is 1 byte; were it read, the result would
        // be low instead of the expected 16 GB.
        class FailingForStore final : public VolumeCapacity {
        public:
            FailingForStore(FakeVolumeCapacity& inner, QString failing) : m_inner(inner), m_failing(failing) {}
            std::optional<qint64> availableBytes(const QString& folder) override {
                if (folder == m_failing)
                    throw VolumeCapacityError(EIO, folder);
                return m_inner.availableBytes(folder);
            }

        private:
            FakeVolumeCapacity& m_inner;
            QString m_failing;
        } failing(fresh, c.storeFails ? store() : QString());
        const ModelDiskSpacePolicy measured(LinuxFileOps::shared(), failing, caches(), {}, root());
        // The store folder exists, so it is asked under its own path and matches both the inserted
        // figure and the failing folder.
        EXPECT_EQ(measured.assessment({store()}), c.expected);
    }
}

TEST_F(ModelDiskSpacePolicyTest, textsOfEachAssessment) {
    const Assessment low = Assessment::low(14'999'999'999);
    const Assessment sufficient = Assessment::sufficient(15'000'000'000);
    const Assessment unknown = Assessment::unknown();

    // Gigabytes are decimal and rounded down: 14,999,999,999 reads as 14 GB. Rounded to the
    // nearest it would read as 15 GB LOW beside a threshold of 15 GB.
    EXPECT_EQ(ModelDiskSpacePolicy::logDescription(low), u"14 GB LOW (threshold 15 GB)"_s);
    EXPECT_EQ(ModelDiskSpacePolicy::logDescription(sufficient), u"15 GB (threshold 15 GB)"_s);
    EXPECT_EQ(ModelDiskSpacePolicy::logDescription(unknown), u"unknown"_s);
    // A negative amount is shown as zero.
    EXPECT_EQ(ModelDiskSpacePolicy::logDescription(Assessment::low(-3)), u"0 GB LOW (threshold 15 GB)"_s);

    EXPECT_EQ(ModelDiskSpacePolicy::lowSpaceWarning(low),
              u"Low disk space: 14 GB free. At least 15 GB is recommended for loading models."_s);
    // A warning exists for a low assessment alone. Unknown gives none, since there is no figure to
    // warn about.
    EXPECT_EQ(ModelDiskSpacePolicy::lowSpaceWarning(sufficient), std::nullopt);
    EXPECT_EQ(ModelDiskSpacePolicy::lowSpaceWarning(unknown), std::nullopt);

    // The hint goes on a new line after the original message; in the two cases further down the
    // message comes back unchanged.
    EXPECT_EQ(ModelDiskSpacePolicy::failureHint(u"The model could not be loaded."_s, low),
              u"The model could not be loaded.\nOnly 14 GB of disk space is free, which can make loading a model "
              u"fail. Free up some space and try again."_s);
    EXPECT_EQ(ModelDiskSpacePolicy::failureHint(u"Failed."_s, sufficient), u"Failed."_s);
    EXPECT_EQ(ModelDiskSpacePolicy::failureHint(u"Failed."_s, unknown), u"Failed."_s);

    LogCapture log;
    ModelDiskSpacePolicy::logAssessment(low, u"qwen3Asr17BMLX8Bit"_s);
    EXPECT_EQ(log.lines(), QStringList({u"[ModelDiskSpace] backend=qwen3Asr17BMLX8Bit important_free=14 GB LOW "
                                        u"(threshold 15 GB)"_s}));
}

// The report's line measures the models folder's volume alone: a fuller
// caches volume does not speak for it.
TEST_F(ModelDiskSpacePolicyTest, theModelStorageLineMeasuresOnlyTheModelsFolder) {
    struct Case {
        const char* name;
        std::optional<qint64> store;
        bool fails;
        QString expected;
    };
    // The figures are rounded down here too, so 120.5 GB reads as 120 GB. Here a missing figure, a
    // negative one and a failed query all end in the same text.
    const Case cases[] = {
        {"plenty", 120'500'000'000, false, u"120 GB (threshold 15 GB)"_s},
        {"exactly the threshold", 15'000'000'000, false, u"15 GB (threshold 15 GB)"_s},
        {"one byte below", 14'999'999'999, false, u"14 GB LOW (threshold 15 GB)"_s},
        {"nothing said", std::nullopt, false, u"unknown"_s},
        {"a negative figure", -1, false, u"unknown"_s},
        {"the query fails", 1, true, u"unknown"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVolumeCapacity fresh;
        // The caches folder has room to spare; the models folder answers
        // as the case says.
        fresh.availableByFolder.insert(caches(), 900'000'000'000);
        // The store has no entry of its own, so it gets this general answer, while caches keeps
        // the 900 GB set above.
        fresh.available = c.store;
        if (c.fails)
            fresh.failWith = EIO;
        const ModelDiskSpacePolicy measured(LinuxFileOps::shared(), fresh, caches(), {}, root());
        EXPECT_EQ(measured.modelStorageFreeSpaceText(store() + u"/not-yet"_s), c.expected);
        if (!c.fails) {
            // A single question, put to the existing parent of not-yet, proves that the caches
            // volume was not consulted.
            EXPECT_EQ(fresh.asked(), QStringList{store()});
        }
    }
}

TEST_F(ModelDiskSpacePolicyTest, currentAssessmentMeasuresTheDataFolderOrElseHome) {
    volumes.available = 50'000'000'000;
    // The results are dropped on purpose: the folders asked are what counts. The data folder
    // exists because the store was made inside it.
    policy(data()).currentAssessment();
    policy().currentAssessment();

    // Two questions for each call: first the data folder or, without one, the home folder, and
    // then caches.
    EXPECT_EQ(volumes.asked(), QStringList({data(), caches(), root(), caches()}));
}

} // namespace
