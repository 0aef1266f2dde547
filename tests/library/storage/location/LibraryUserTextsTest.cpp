#include "library/storage/location/LibraryUserTexts.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Only the home folder and what lies inside it get the tilde: a prefix of
// the text alone would also shorten a sibling that shares its name's start.
TEST(LibraryUserTexts, libraryPathDisplayTextShortensOnlyTheHomeFolderAndItsInside) {
    struct Case {
        QString path;
        QString home;
        QString shown;
    };
    const Case cases[] = {
        {QString(), u"/home/alice"_s, u"Not set"_s},
        {u"/home/alice"_s, u"/home/alice"_s, u"~"_s},
        {u"/home/alice/Documents/Murmurscribe"_s, u"/home/alice"_s, u"~/Documents/Murmurscribe"_s},
        {u"/home/alice/Documents/Murmurscribe"_s, u"/home/alice/"_s, u"~/Documents/Murmurscribe"_s},
        {u"/home/alice2/Murmurscribe"_s, u"/home/alice"_s, u"/home/alice2/Murmurscribe"_s},
        {u"/media/alice/disk/Murmurscribe"_s, u"/home/alice"_s, u"/media/alice/disk/Murmurscribe"_s},
        {u"/srv/Murmurscribe"_s, u"/"_s, u"/srv/Murmurscribe"_s},
        {u"/srv/Murmurscribe"_s, QString(), u"/srv/Murmurscribe"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + u" in "_s + c.home).toStdString());
        EXPECT_EQ(libraryPathDisplayText(c.path, c.home), c.shown);
    }
}
