/*
 * Checks how a model load is described for diagnostics and when a model file counts as complete.
 * An entry holds the model, format and scope, plus an optional failure reason and an optional file
 * probe; the summary line joins these into text, with the probe's own summary at the end. The
 * probe and completeness tests build files, folders and links in a temporary directory and read
 * them through a file-operations object, real or fault-injecting. Expected strings are compared
 * exactly, so a change of wording or field order fails here.
 */
#include "recognition/virevid/VirevidModelFileProbe.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "recognition/virevid/VirevidModelLoadFailureReason.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Entry = VirevidModelLoadDiagnostics::Entry;
using Read = VirevidModelFileProbe::Read;

// The result is four bytes longer than the argument: magicThen(6) is a ten-byte file,
// magicThen(20'000) one of 20,004 bytes.
QByteArray magicThen(int bytes) {
    return QByteArray("lmgg", 4) + QByteArray(bytes, '\x05');
}

// A file of exactly `size` bytes without writing them (a sparse file).
void makeFileOfSize(const QString& path, qint64 size) {
    QFile file(path);
    // A fatal assertion needs a void function and leaves only this helper, so after a failure here
    // the calling test still runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// The link's target is its own path, so following it never reaches a file and the kernel gives up
// with ELOOP. Both encoded temporaries live until the call ends, which keeps their constData()
// pointers valid.
void makeLinkLoop(const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
}

} // namespace

// Matching is exact: the enumerator's spelling, a trailing space and an empty text each decode to
// nothing rather than to a nearby reason.
TEST(VirevidModelLoadFailureReason, decodesOnlyExactRawTexts) {
    struct Case {
        QString raw;
        std::optional<VirevidModelLoadFailureReason> expected;
    };
    const Case cases[] = {
        {u"context_load_failed"_s, VirevidModelLoadFailureReason::contextLoadFailed},
        {u"state_init_failed"_s, VirevidModelLoadFailureReason::stateInitFailed},
        {u"link_prep_failed"_s, VirevidModelLoadFailureReason::linkPrepFailed},
        {u"incomplete_files"_s, VirevidModelLoadFailureReason::incompleteFiles},
        {u"contextLoadFailed"_s, std::nullopt},
        {u"incomplete_files "_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(virevidModelLoadFailureReasonFromRaw(c.raw), c.expected);
        // The way back is checked only for decoded reasons, since an empty optional must not be
        // dereferenced.
        if (c.expected) {
            EXPECT_EQ(virevidModelLoadFailureReasonRawText(*c.expected), c.raw);
        }
    }
}

TEST(VirevidModelLoadDiagnostics, summaryLineNamesTheOutcomeModelAndProbe) {
    // The inner pair is the read outcome with its errno; the flag after it is the magic check,
    // where false prints as magic=bad.
    const VirevidModelFileProbe badMagic {{Read::Kind::ok, 0}, false};
    struct Case {
        std::optional<Entry> entry;
        QString expected;
    };
    // The failure reason alone chooses between "ok" and "failed reason=...". A probe only appends
    // its read and magic fields, so a load that succeeded with a bad magic still starts with "ok".
    // No entry at all means no load was tried.
    const Case cases[] = {
        {std::nullopt, u"not_attempted_this_launch"_s},
        {Entry {u"ggml-small"_s, u"q8_0"_s, u"own"_s, std::nullopt, std::nullopt},
         u"ok model=ggml-small format=q8_0 scope=own"_s},
        {Entry {u"ggml-large-v3-turbo"_s, u"f16"_s, u"appstore"_s, std::nullopt, badMagic},
         u"ok model=ggml-large-v3-turbo format=f16 scope=appstore read=ok magic=bad"_s},
        {Entry {u"ggml-small"_s, u"q8_0"_s, u"own"_s, VirevidModelLoadFailureReason::contextLoadFailed, badMagic},
         u"failed reason=context_load_failed model=ggml-small format=q8_0 scope=own read=ok magic=bad"_s},
        {Entry {u"ggml-small"_s, u"unknown"_s, u"other"_s, VirevidModelLoadFailureReason::incompleteFiles,
                std::nullopt},
         u"failed reason=incomplete_files model=ggml-small format=unknown scope=other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(VirevidModelLoadDiagnostics::summaryLine(c.entry), c.expected);
    }

    VirevidModelLoadDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.summaryLine(), u"not_attempted_this_launch"_s);
    // Case 1 is the first one with an entry, so the dereference is valid; the member summary must
    // then match the static one for the same entry.
    diagnostics.setLatest(*cases[1].entry);
    EXPECT_EQ(diagnostics.latest(), cases[1].entry);
    EXPECT_EQ(diagnostics.summaryLine(), cases[1].expected);
}

TEST(VirevidModelLoadDiagnostics, scopeTellsOwnStoreFromTheEarlierEditionsAndSiblings) {
    const QString models = u"/home/u/.local/share/Murmurscribe/Models"_s;
    const QString legacy = u"/home/u/Library/Containers/Murmurscribe/Models"_s;
    struct Case {
        QString modelPath;
        QString modelsFolder;
        std::optional<QString> legacyFolder;
        QString expected;
    };
    // A path is in a folder only below a separator, and a trailing slash on the folder changes
    // nothing. "Models2/ggml-small.bin" shares the leading text of "Models" yet is "other", as is
    // the folder itself. Without a legacy folder, the same legacy path falls from "appstore" to
    // "other".
    const Case cases[] = {
        {models + u"/ggml-small.bin"_s, models, legacy, u"own"_s},
        {models + u"/ggml-small.bin"_s, models + u'/', legacy, u"own"_s},
        {legacy + u"/ggml-small.bin"_s, models, legacy, u"appstore"_s},
        {legacy + u"/ggml-small.bin"_s, models, legacy + u'/', u"appstore"_s},
        {legacy + u"/ggml-small.bin"_s, models, std::nullopt, u"other"_s},
        {models + u"2/ggml-small.bin"_s, models, legacy, u"other"_s},
        {models, models, legacy, u"other"_s},
        {u"/tmp/ggml-small.bin"_s, models, legacy, u"other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.modelPath + u" in "_s + c.modelsFolder).toStdString());
        EXPECT_EQ(VirevidModelLoadDiagnostics::scope(c.modelPath, c.modelsFolder, c.legacyFolder), c.expected);
    }
}

// The probe reads real files; errno numbers are Linux's.
TEST(VirevidModelFileProbe, describesMissingEmptyShortDamagedAndGoodFiles) {
    TempDir dir;
    writeFileBytes(dir.file(u"empty.bin"_s), {});
    writeFileBytes(dir.file(u"three.bin"_s), "lmg");
    writeFileBytes(dir.file(u"ten.bin"_s), magicThen(6));
    writeFileBytes(dir.file(u"wrong.bin"_s), QByteArray("GGUF") + QByteArray(8000, '\0'));
    writeFileBytes(dir.file(u"large.bin"_s), magicThen(20'000));
    ASSERT_TRUE(QDir().mkpath(dir.file(u"folder.bin"_s)));
    makeLinkLoop(dir.file(u"loop.bin"_s));
    // The target is relative, so it resolves against the link's own directory and not the working
    // directory.
    ASSERT_EQ(::symlink("large.bin", QFile::encodeName(dir.file(u"link.bin"_s)).constData()), 0);

    struct Case {
        QString name;
        QString expected;
    };
    // Opening and reading fail separately: a missing file (ENOENT, 2) and a link loop (ELOOP, 40)
    // stop at open, while a directory opens and then refuses the read (EISDIR, 21). Three bytes
    // read well but are too few to judge a four-byte magic, hence "unknown" and not "bad".
    const Case cases[] = {
        {u"missing.bin"_s, u"read=open_errno_2 magic=unknown"_s},
        {u"empty.bin"_s, u"read=short magic=unknown"_s},
        {u"three.bin"_s, u"read=ok magic=unknown"_s},
        {u"ten.bin"_s, u"read=ok magic=ok"_s},
        {u"wrong.bin"_s, u"read=ok magic=bad"_s},
        {u"large.bin"_s, u"read=ok magic=ok"_s},
        {u"link.bin"_s, u"read=ok magic=ok"_s},
        {u"folder.bin"_s, u"read=read_errno_21 magic=unknown"_s},
        {u"loop.bin"_s, u"read=open_errno_40 magic=unknown"_s},
    };
    LinuxFileOps files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VirevidModelFileProbe::run(files, dir.file(c.name), 4096).summary(), c.expected);
    }
}

// A file smaller than the block is read once; a larger one at its tail too,
// and a failure there keeps what the head showed.
TEST(VirevidModelFileProbe, readsTheTailOnlyOfFilesLargerThanTheBlock) {
    TempDir dir;
    writeFileBytes(dir.file(u"ten.bin"_s), magicThen(6));
    writeFileBytes(dir.file(u"large.bin"_s), magicThen(20'000));
    FaultInjectingFileOps files;

    // The last argument lets one pread through before the fault. Ten bytes fit in the 4096-byte
    // block, so no second pread comes and the fault is never met.
    files.failNext(FileOps::Op::pread, EIO, 1);
    EXPECT_EQ(VirevidModelFileProbe::run(files, dir.file(u"ten.bin"_s), 4096).summary(), u"read=ok magic=ok"_s);

    // The unused fault would otherwise still be armed for the next run.
    files.clearFaults();
    files.failNext(FileOps::Op::pread, EIO, 1);
    const VirevidModelFileProbe tailFailed = VirevidModelFileProbe::run(files, dir.file(u"large.bin"_s), 4096);
    EXPECT_EQ(tailFailed, (VirevidModelFileProbe {{Read::Kind::readFailed, EIO}, true}));
    EXPECT_EQ(tailFailed.summary(), u"read=read_errno_5 magic=ok"_s);

    files.clearFaults();
    // A failed fstat is reported as a read error too, and the magic stays unknown even though the
    // file's head is good.
    files.failNext(FileOps::Op::fstat, EIO);
    EXPECT_EQ(VirevidModelFileProbe::run(files, dir.file(u"large.bin"_s), 4096).summary(),
              u"read=read_errno_5 magic=unknown"_s);

    files.clearFaults();
    // With no call let through, the head read itself fails, so there is nothing to judge the magic
    // by.
    files.failNext(FileOps::Op::pread, EIO);
    EXPECT_EQ(VirevidModelFileProbe::run(files, dir.file(u"large.bin"_s), 4096).summary(),
              u"read=read_errno_5 magic=unknown"_s);
}

TEST(VirevidModelFileComplete, holdsOnlyForARegularFileOfTheCataloguedSize) {
    TempDir dir;
    LinuxFileOps files;
    // Taking the size from the catalogue keeps the test right when the catalogued size changes.
    const qint64 smallQ8Size = virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::q8_0)[0].byteCount;
    // The file holds no model data, so passing shows that completeness rests on the size and not
    // on the content.
    makeFileOfSize(dir.file(u"ggml-small-q8_0.bin"_s), smallQ8Size);
    ASSERT_TRUE(QDir().mkpath(dir.file(u"short"_s)));
    makeFileOfSize(dir.file(u"short/ggml-small-q8_0.bin"_s), smallQ8Size - 1);
    ASSERT_TRUE(QDir().mkpath(dir.file(u"folder/ggml-small.bin"_s)));
    ASSERT_TRUE(QDir().mkpath(dir.file(u"loop"_s)));
    makeLinkLoop(dir.file(u"loop/ggml-small.bin"_s));
    ASSERT_TRUE(QDir().mkpath(dir.file(u"linked"_s)));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file(u"ggml-small-q8_0.bin"_s)).constData(),
                        QFile::encodeName(dir.file(u"linked/ggml-small-q8_0.bin"_s)).constData()),
              0);
    makeFileOfSize(dir.file(u"renamed.bin"_s), 12);

    struct Case {
        VirevidModel model;
        QString path;
        bool expected;
    };
    // The call gets no format, so the file name has to supply it. Links are followed to their
    // target, and one byte too few is enough to fail. A name that is not recognised as a model
    // file passes unchecked: the 12-byte "renamed.bin" and even an absent "not-a-model.bin" give
    // true, while an absent "ggml-small.bin" gives false.
    const Case cases[] = {
        {VirevidModel::small, dir.file(u"ggml-small-q8_0.bin"_s), true},
        {VirevidModel::small, dir.file(u"short/ggml-small-q8_0.bin"_s), false},
        {VirevidModel::small, dir.file(u"linked/ggml-small-q8_0.bin"_s), true},
        // The size is the chosen model's, whatever model the name is of.
        {VirevidModel::largeTurbo, dir.file(u"ggml-small-q8_0.bin"_s), false},
        {VirevidModel::small, dir.file(u"folder/ggml-small.bin"_s), false},
        {VirevidModel::small, dir.file(u"loop/ggml-small.bin"_s), false},
        {VirevidModel::small, dir.file(u"missing/ggml-small.bin"_s), false},
        {VirevidModel::small, dir.file(u"renamed.bin"_s), true},
        {VirevidModel::small, dir.file(u"missing/not-a-model.bin"_s), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isVirevidModelFileComplete(files, c.model, c.path), c.expected);
    }
}
