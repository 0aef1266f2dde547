/*
 * Tests how the loader reads a picture on a thread pool and decides whether a finished read may
 * still become its image. One test decodes real files; the others put in a reader that returns
 * solid colours and can be made to wait. Holding a path before its url is set, and releasing it
 * later, fixes the order in which reads finish. Waiting for the pool and then running the event
 * loop brings in late results, so a test can show that they change nothing.
 */
#include "ui/notecard/VideoThumbnailLoader.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage solidImage(const QColor& color, QSize size = {8, 6}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A reader whose reads of chosen paths wait until the test releases them,
// so a test decides in which order loads finish.
class GatedReader {
public:
    // Must come before the url is set, or the read may already have passed. A path is held once;
    // holding it again leaves the first gate in place.
    void hold(const QString& path) {
        std::lock_guard lock(m_mutex);
        Gate gate;
        gate.opened = gate.opener.get_future().share();
        m_gates.emplace(path, std::move(gate));
    }
    void release(const QString& path) {
        // Only a held path may be released, and only once: at() throws for an unknown path, and a
        // promise throws when it is set a second time. The gate then stays open for later reads.
        std::lock_guard lock(m_mutex);
        m_gates.at(path).opener.set_value();
    }
    VideoThumbnailLoader::Reader reader() {
        // Runs on the pool's threads and uses this object, which therefore has to outlive every
        // read.
        return [this](const QString& path) {
            std::shared_future<void> gate;
            {
                std::lock_guard lock(m_mutex);
                // The shared future is copied under the lock but waited on after it is given up.
                // Waiting with the lock held would keep release() from ever opening the gate.
                if (const auto found = m_gates.find(path); found != m_gates.end())
                    gate = found->second.opened;
            }
            if (gate.valid())
                gate.wait();
            // No file is touched: a path ending in "red.png" gives red and any other path blue, so
            // the colour tells whose result arrived.
            return path.endsWith(u"red.png"_s) ? solidImage(Qt::red) : solidImage(Qt::blue);
        };
    }

private:
    struct Gate {
        std::promise<void> opener;
        std::shared_future<void> opened;
    };
    std::mutex m_mutex;
    std::map<QString, Gate> m_gates;
};

struct GatedLoader {
    GatedLoader() { loader.setOnScreen(true); }
    // Opens the gates directly and not through this type's release(), which would remove entries
    // from the list while it is being walked.
    ~GatedLoader() {
        // Release whatever a test left waiting before the pool is waited on.
        for (const QString& path : held)
            gates.release(path);
        pool.waitForDone();
    }
    void hold(const QString& path) {
        gates.hold(path);
        held.append(path);
    }
    void release(const QString& path) {
        gates.release(path);
        held.removeAll(path);
    }
    // Lets every read finish and every result that was posted arrive.
    void drain() {
        // The order matters: once the pool is idle every result has been posted, and only then can
        // the event loop deliver them all. The extra turns pick up events posted while others are
        // handled.
        pool.waitForDone();
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    GatedReader gates;
    QThreadPool pool;
    QStringList held;
    // Declared last because it is built from the gates and the pool, and so is destroyed before
    // them.
    VideoThumbnailLoader loader{gates.reader(), pool};
};

TEST(VideoThumbnailLoader, decodesTheFileAndFailsForAMissingOrUndecodableOne) {
    TempDir dir;
    const QString picture = dir.file(u"thumbnail.png"_s);
    ASSERT_TRUE(solidImage(Qt::green, {16, 9}).save(picture));
    const QString garbage = dir.file(u"garbage.jpg"_s);
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
    }

    VideoThumbnailLoader loader;
    loader.setOnScreen(true);
    loader.setUrl(QUrl::fromLocalFile(picture));
    // Until the read comes back: no image and no failure.
    EXPECT_FALSE(loader.hasImage());
    EXPECT_FALSE(loader.didFailToLoad());
    ASSERT_TRUE(spinUntil([&] { return loader.hasImage(); }));
    EXPECT_EQ(loader.image().size(), QSize(16, 9));
    EXPECT_EQ(loader.image().pixelColor(3, 3), QColor(Qt::green));
    EXPECT_FALSE(loader.didFailToLoad());

    for (const QString& path : {dir.file(u"missing.png"_s), garbage}) {
        SCOPED_TRACE(path.toStdString());
        loader.setUrl(QUrl::fromLocalFile(path));
        // A new url starts again from nothing.
        EXPECT_FALSE(loader.hasImage());
        EXPECT_FALSE(loader.didFailToLoad());
        ASSERT_TRUE(spinUntil([&] { return loader.didFailToLoad(); }));
        EXPECT_FALSE(loader.hasImage());
    }
}

TEST(VideoThumbnailLoader, aResultForAnEarlierUrlNeverReplacesTheCurrentOne) {
    GatedLoader fixture;
    fixture.hold(u"/thumbs/red.png"_s);
    fixture.loader.setUrl(QUrl::fromLocalFile(u"/thumbs/red.png"_s));
    fixture.loader.setUrl(QUrl::fromLocalFile(u"/thumbs/blue.png"_s));
    ASSERT_TRUE(spinUntil([&] { return fixture.loader.hasImage(); }));
    EXPECT_EQ(fixture.loader.image().pixelColor(0, 0), QColor(Qt::blue));

    // Attached only after blue has arrived, so anything it counts comes from the late red read.
    QSignalSpy imageChanges(&fixture.loader, &VideoThumbnailLoader::imageChanged);
    fixture.release(u"/thumbs/red.png"_s);
    fixture.drain();
    EXPECT_EQ(imageChanges.count(), 0);
    EXPECT_EQ(fixture.loader.image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(fixture.loader.didFailToLoad());
}

TEST(VideoThumbnailLoader, leavingTheScreenDropsTheImageAndComingBackLoadsItAgain) {
    GatedLoader fixture;
    fixture.loader.setUrl(QUrl::fromLocalFile(u"/thumbs/red.png"_s));
    ASSERT_TRUE(spinUntil([&] { return fixture.loader.hasImage(); }));

    fixture.loader.setOnScreen(false);
    EXPECT_FALSE(fixture.loader.hasImage());
    EXPECT_FALSE(fixture.loader.didFailToLoad());

    // Off screen a new url loads nothing, and a read still running when the
    // view leaves brings nothing back.
    fixture.hold(u"/thumbs/blue.png"_s);
    fixture.loader.setOnScreen(true);
    fixture.loader.setUrl(QUrl::fromLocalFile(u"/thumbs/blue.png"_s));
    fixture.loader.setOnScreen(false);
    fixture.release(u"/thumbs/blue.png"_s);
    fixture.drain();
    EXPECT_FALSE(fixture.loader.hasImage());
    EXPECT_FALSE(fixture.loader.didFailToLoad());

    // The url outlived the time off screen, so showing the view is enough to load it. The gate for
    // blue is already open and the read does not wait.
    fixture.loader.setOnScreen(true);
    ASSERT_TRUE(spinUntil([&] { return fixture.loader.hasImage(); }));
    EXPECT_EQ(fixture.loader.image().pixelColor(0, 0), QColor(Qt::blue));
}

TEST(VideoThumbnailLoader, aReadThatOutlivesTheLoaderDeliversNothing) {
    GatedReader gates;
    // Declared outside the loader's block, so the held read is still waiting when the loader is
    // destroyed at the end of it.
    QThreadPool pool;
    gates.hold(u"/thumbs/red.png"_s);
    int deliveries = 0;
    {
        VideoThumbnailLoader loader(gates.reader(), pool);
        QObject::connect(&loader, &VideoThumbnailLoader::imageChanged, [&deliveries] { ++deliveries; });
        QObject::connect(&loader, &VideoThumbnailLoader::didFailToLoadChanged, [&deliveries] { ++deliveries; });
        loader.setOnScreen(true);
        loader.setUrl(QUrl::fromLocalFile(u"/thumbs/red.png"_s));
    }
    gates.release(u"/thumbs/red.png"_s);
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Both signals feed this one counter, so neither an image nor a failure may be reported.
    EXPECT_EQ(deliveries, 0);
}

} // namespace
