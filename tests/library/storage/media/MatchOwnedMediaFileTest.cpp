/*
 * Checks which paths count as owned media, using real folders and links. matchOwnedMediaFile
 * resolves a path and accepts it only if its direct parent is one of the given roots, returning
 * the resolved path with that root. resolvedMediaPath does the resolving and is tested alone for
 * missing paths and failures. The injected file operations let a test make the next realpath call
 * fail.
 */
#include "library/storage/media/MediaOwnership.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Folders {
    TempDir temp;
    // Expected results are resolved paths, so the base is resolved first; a temporary folder
    // reached through a link would otherwise make the comparisons fail. It must be declared after
    // temp, which it reads, and before the folders built from it.
    QString base = canonical(temp.path());
    QString rootA = base + u"/lib/Audio/Quick"_s;
    QString rootB = base + u"/lib/Quick"_s;
    QString outside = base + u"/outside"_s;
    Folders() {
        QDir().mkpath(rootA + u"/sub"_s);
        QDir().mkpath(rootB);
        QDir().mkpath(outside);
    }
};

} // namespace

TEST(MatchOwnedMediaFile, ownsOnlyDirectChildrenOfARoot) {
    Folders f;
    FaultInjectingFileOps ops;
    writeTestFile(f.rootA + u"/real.m4a"_s);
    writeTestFile(f.outside + u"/x.m4a"_s);
    // Three links cover both directions: a file link leading out of the root, one leading in from
    // outside, and a folder link leading out.
    QFile::link(f.outside + u"/x.m4a"_s, f.rootA + u"/out.m4a"_s);
    QFile::link(f.rootA + u"/real.m4a"_s, f.outside + u"/in.m4a"_s);
    QFile::link(f.outside, f.rootA + u"/linkedFolder"_s);

    struct Case {
        QString path;
        std::optional<OwnedMediaFile> expected;
    };
    // The file a.m4a does not exist here, so ownership does not depend on the file being present.
    // Three steps up from lib/Audio/Quick lead back to the base, which puts that case in the
    // outside folder.
    const Case cases[] = {
        {f.rootA + u"/a.m4a"_s, OwnedMediaFile{f.rootA + u"/a.m4a"_s, f.rootA}},
        {f.rootB + u"/a.m4a"_s, OwnedMediaFile{f.rootB + u"/a.m4a"_s, f.rootB}},
        {f.rootA + u"/sub/../a.m4a"_s, OwnedMediaFile{f.rootA + u"/a.m4a"_s, f.rootA}},
        {f.rootA + u"//a.m4a"_s, OwnedMediaFile{f.rootA + u"/a.m4a"_s, f.rootA}},
        // A link is judged, and owned, by its target.
        {f.outside + u"/in.m4a"_s, OwnedMediaFile{f.rootA + u"/real.m4a"_s, f.rootA}},
        {f.rootA + u"/out.m4a"_s, std::nullopt},
        {f.rootA + u"/linkedFolder/x.m4a"_s, std::nullopt},
        {f.rootA + u"/sub/a.m4a"_s, std::nullopt},
        {f.rootA, std::nullopt},
        {f.rootA + u"/"_s, std::nullopt},
        {f.rootA + u"/../../../outside/x.m4a"_s, std::nullopt},
        {u"lib/Audio/Quick/a.m4a"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(matchOwnedMediaFile(c.path, {f.rootA, f.rootB}, ops), c.expected);
    }
}

TEST(MatchOwnedMediaFile, takesTheFirstRootThatMatches) {
    Folders f;
    FaultInjectingFileOps ops;
    // Both roots name the same folder in different spellings, so the result shows which entry was
    // taken.
    const auto owned = matchOwnedMediaFile(f.rootB + u"/a.m4a"_s, {f.rootB, f.rootB + u"/."_s}, ops);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->rootURL, f.rootB);
}

// A file whose path cannot be resolved is never taken as owned.
TEST(MatchOwnedMediaFile, ownsNothingWhenResolutionFails) {
    Folders f;
    FaultInjectingFileOps ops;
    writeTestFile(f.rootA + u"/a.m4a"_s);
    // A refused lookup differs from a missing file: the path may lead anywhere, so it gives no
    // result even though the file is plainly in the root.
    ops.failNext(FileOps::Op::realpath, EACCES);
    EXPECT_EQ(matchOwnedMediaFile(f.rootA + u"/a.m4a"_s, {f.rootA}, ops), std::nullopt);
    ops.failNext(FileOps::Op::realpath, ELOOP);
    EXPECT_EQ(resolvedMediaPath(f.rootA + u"/a.m4a"_s, ops), std::nullopt);
    // The injected error was used up by the call before, so the same path now resolves.
    EXPECT_EQ(resolvedMediaPath(f.rootA + u"/a.m4a"_s, ops), f.rootA + u"/a.m4a"_s);
}

TEST(MatchOwnedMediaFile, resolvesTheExistingPartOfAMissingPath) {
    Folders f;
    FaultInjectingFileOps ops;
    QFile::link(f.rootA, f.base + u"/alias"_s);
    // Only the alias exists. It is replaced by its target, and the missing rest, new/deeper/a.m4a,
    // is appended as it stands.
    EXPECT_EQ(resolvedMediaPath(f.base + u"/alias/new/deeper/a.m4a"_s, ops), f.rootA + u"/new/deeper/a.m4a"_s);
}
