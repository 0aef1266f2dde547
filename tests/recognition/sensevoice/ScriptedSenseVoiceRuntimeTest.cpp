/*
 * Checks the scripted SenseVoice library and its helpers against themselves: a generated model
 * folder must load with the expected tensor types, and a damaged one must raise the loader's
 * error. A second test checks that a window of timeline samples can be traced back to its start.
 * Each folder is written into a fresh temporary directory, so one kind of damage cannot hide
 * another.
 */
#include "fakes/runtimes/mlx/sensevoice/ScriptedSenseVoiceRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceModelFolder.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The scripted library must refuse what the real loader refuses, or the
// engine's tests of bad model files would prove nothing.
TEST(ScriptedSenseVoiceRuntime, readsGeneratedFoldersAndRefusesBrokenFilesAsTheLoaderWould) {
    // Each of these four files gets two kinds of damage below, which with the three weight cases
    // makes eleven cases.
    const QStringList required {u"model.safetensors"_s, u"config.json"_s, u"am.mvn"_s,
                                u"chn_jpn_yue_eng_ko_spectok.bpe.model"_s};
    struct Case {
        QString name;
        std::function<void(const QString& folder)> damage;
    };
    std::vector<Case> cases {
        {u"weights truncated to their header"_s,
         [](const QString& folder) { QFile::resize(folder + u"/model.safetensors"_s, 300); }},
        {u"weights with a wrong header"_s,
         [](const QString& folder) {
             SenseVoiceModelFolder::writeFileOfSize(folder + u"/model.safetensors"_s, "PK\3\4", 4096);
         }},
        {u"empty weights"_s, [](const QString& folder) { QFile::resize(folder + u"/model.safetensors"_s, 0); }},
    };
    for (const QString& file : required) {
        // The file name is captured by value because the lambda runs after this loop has ended.
        cases.push_back({u"a directory for "_s + file, [file](const QString& folder) {
                             QFile::remove(folder + u'/' + file);
                             QDir().mkpath(folder + u'/' + file);
                         }});
        cases.push_back({u"a link loop for "_s + file, [file](const QString& folder) {
                             QFile::remove(folder + u'/' + file);
                             const QByteArray path = QFile::encodeName(folder + u'/' + file);
                             // The link names itself by its absolute path, so following it fails
                             // even though the directory entry exists.
                             EXPECT_EQ(::symlink(path.constData(), path.constData()), 0);
                         }});
    }

    ScriptedSenseVoiceRuntime runtime;
    for (const bool fp32 : {false, true}) {
        TempDir root;
        SenseVoiceModelFolder::write(root.path(), fp32);
        EXPECT_EQ(QFileInfo(root.file(u"model.safetensors"_s)).size(),
                  fp32 ? SenseVoiceModelFolder::kFp32WeightBytes : SenseVoiceModelFolder::kFp16WeightBytes);
        EXPECT_EQ(QFileInfo(root.file(u"config.json"_s)).size(), 517);
        const std::unique_ptr<SenseVoiceModel> model = runtime.loadModel(root.path(), {});
        ASSERT_TRUE(model);
        std::vector<MlxDType> types;
        for (const SenseVoiceParameter& parameter : model->parameters())
            types.push_back(parameter.dtype);
        const MlxDType floats = fp32 ? MlxDType::float32 : MlxDType::float16;
        // Three tensors follow the precision of the folder, and the integer one stays int32 in
        // both.
        EXPECT_EQ(types, (std::vector<MlxDType> {floats, floats, floats, MlxDType::int32}));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TempDir root;
        SenseVoiceModelFolder::write(root.path());
        c.damage(root.path());
        // The damage is done before the library sees the folder, so the refusal must come from
        // reading it.
        EXPECT_THROW(runtime.loadModel(root.path(), {}), MlxLoaderError);
    }
}

TEST(ScriptedSenseVoiceRuntime, findsWhereAnySamplesLieInTheTimeline) {
    SenseVoiceTimeline timeline(5'000'000);
    timeline.quiet(1'000, 2'000);
    std::vector<float> window(100);
    // The starts cover the first window, a shift by one sample, a window inside the quiet stretch,
    // one that crosses sample 2,097,152, and the last full window: 4,999,900 plus 100 is the
    // timeline's end.
    for (const qint64 start : {qint64(0), qint64(1), qint64(1'500), qint64(2'097'151), qint64(4'999'900)}) {
        SCOPED_TRACE(start);
        timeline.read(start, window);
        EXPECT_EQ(SenseVoiceTimeline::locate(window), start);
        EXPECT_TRUE(timeline.matches(start, window));
        // One changed sign among 100 samples must be enough to spoil the match.
        window[50] = -window[50];
        EXPECT_FALSE(timeline.matches(start, window));
    }
    // A constant level occurs nowhere in the timeline, so there is no start to report.
    EXPECT_EQ(SenseVoiceTimeline::locate(std::vector<float>(100, 0.25f)), std::nullopt);
}
