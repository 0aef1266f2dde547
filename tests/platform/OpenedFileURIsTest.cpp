/*
 * Tests the conversions between file URIs and raw path bytes, and the normal form in which a local
 * file URI is kept. Paths are treated as bytes, not text, so names that are not valid UTF-8 have
 * to survive.
 */
#include "platform/instance/OpenedFileURIs.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What a primary accepts of a URI handed over, and the form it keeps.
TEST(OpenedFileURIs, keepsLocalFilesInOneEncodedForm) {
    struct Case {
        const char* name;
        QString uri;
        std::optional<QString> kept;
    };
    const Case cases[] = {
        {"plain", u"file:///data/a.wav"_s, u"file:///data/a.wav"_s},
        {"localhost dropped", u"file://localhost/data/a.wav"_s, u"file:///data/a.wav"_s},
        {"no UTF-8, case of the hex", u"file:///data/caf%e9.wav"_s, u"file:///data/caf%E9.wav"_s},
        {"UTF-8 and a blank, encoded", u"file:///data/r%C3%A9union%20a.wav"_s, u"file:///data/r%C3%A9union%20a.wav"_s},
        {"a blank not encoded", u"file:///data/a b.wav"_s, std::nullopt},
        {"dots resolved", u"file:///data/./x/../b.wav"_s, u"file:///data/b.wav"_s},
        {"query and fragment dropped", u"file:///data/a.wav?x=1#y"_s, u"file:///data/a.wav"_s},
        {"another host", u"file://otherhost/data/a.wav"_s, std::nullopt},
        {"another scheme", u"https://example.com/a.wav"_s, std::nullopt},
        {"a path, not a URI", u"/data/a.wav"_s, std::nullopt},
        {"relative", u"file:a.wav"_s, std::nullopt},
        {"a NUL byte", u"file:///data/a%00b.wav"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedLocalFileURI(c.uri), c.kept);
    }
}

// Bytes to URI and back are exact, whatever the bytes.
TEST(OpenedFileURIs, carryEveryByteOfAName) {
    QByteArray name = "/data/";
    // Leaves out NUL, which no path can hold, and the slash, which would split the name. That
    // makes 254 bytes after "/data/", among them %, ? and #, which mean something else in a URI
    // unless encoded.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/')
            name.append(static_cast<char>(byte));
    }
    const QString uri = fileURIFromPathBytes(name);
    EXPECT_TRUE(uri.startsWith(u"file:///data/"_s));
    EXPECT_EQ(pathBytesOfFileURI(uri), name);
    // A URI built from bytes is already in normal form, so normalising it changes nothing.
    EXPECT_EQ(normalizedLocalFileURI(uri), uri);
}
