#include "platform/clipboard/QtPasteboard.h"

#include "XvfbClipboard.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What another application copies moves the count, and its text is read.
TEST(QtPasteboard, anotherClientsCopyMovesTheCount) {
    REQUIRE_XVFB_CLIPBOARD();
    QtPasteboard pasteboard;
    pasteboard.setString(u"ours"_s);
    ASSERT_TRUE(spinUntil([&] { return pasteboard.string() == u"ours"; }));
    // What the server says about our own write has arrived before the count
    // is taken.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    const qint64 before = pasteboard.changeCount();

    OtherClipboardClient other(u"copied elsewhere"_s);
    ASSERT_TRUE(other.hasCopied());
    EXPECT_TRUE(spinUntil([&] { return pasteboard.changeCount() > before; }));
    EXPECT_TRUE(spinUntil([&] { return pasteboard.string() == u"copied elsewhere"; }));
}

// Our own writes move the count even before any signal arrives, and two
// reads without a change between them agree.
TEST(QtPasteboard, ourWritesMoveTheCountAndQuietReadsDoNot) {
    REQUIRE_XVFB_CLIPBOARD();
    QtPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    pasteboard.clearContents();
    const qint64 cleared = pasteboard.changeCount();
    EXPECT_GT(cleared, start);
    pasteboard.setString(u"hello world"_s);
    EXPECT_GT(pasteboard.changeCount(), cleared);
    EXPECT_EQ(pasteboard.string(), u"hello world"_s);

    // Let whatever the server sends about our own write arrive, then the
    // count holds still while nobody copies.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    const qint64 settled = pasteboard.changeCount();
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(pasteboard.changeCount(), settled);
    EXPECT_EQ(pasteboard.string(), u"hello world"_s);
}
