/*
 * Checks that the ONNX speech library is taken at one exact version and that the near misses tried
 * here are refused with a versionMismatch error. The checks are compiled in only with
 * MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY; without it both tests skip and give kNoLibrary as the
 * reason.
 */
#include "OnnxSpeechTestSupport.h"

#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"
#endif

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(OnnxSpeechLibrary, loadsTheLibraryOfThePinnedVersion) {
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
    // A new pinned version has to be changed here and in the cases of the next test too, which
    // spell it out.
    EXPECT_EQ(OnnxSpeechLibrary::pinnedVersion(), u"1.13.8"_s);
    EXPECT_EQ(OnnxSpeechLibrary::reportedVersion(), OnnxSpeechLibrary::pinnedVersion());
    EXPECT_NO_THROW(OnnxSpeechLibrary::load());
#else
    GTEST_SKIP() << kNoLibrary;
#endif
}

// Only the exact version the structs were declared for is taken.
TEST(OnnxSpeechLibrary, refusesEveryOtherVersion) {
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
    struct Case {
        const char* reported;
        QString shown;
    };
    // "1.13.80" and "1.13.8 " begin with the pinned text, so comparing prefixes would let them
    // through. A null report shows as (none), which keeps it apart from an empty one in the log.
    const Case cases[] = {
        {"1.13.7", u"\"1.13.7\""_s}, {"1.13.9", u"\"1.13.9\""_s}, {"1.13.80", u"\"1.13.80\""_s},
        {"1.13", u"\"1.13\""_s},     {"1.13.8 ", u"\"1.13.8 \""_s}, {"v1.13.8", u"\"v1.13.8\""_s},
        {"", u"\"\""_s},             {nullptr, u"\"(none)\""_s},
    };
    EXPECT_NO_THROW(OnnxSpeechLibrary::checkVersion("1.13.8"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        try {
            OnnxSpeechLibrary::checkVersion(c.reported);
            ADD_FAILURE() << "the version was taken";
        } catch (const OnnxSpeechError& error) {
            EXPECT_EQ(error.kind(), OnnxSpeechError::Kind::versionMismatch);
            EXPECT_EQ(error.code(), u"library_version_mismatch"_s);
            EXPECT_TRUE(error.logDetail().contains(c.shown)) << error.logDetail().toStdString();
            EXPECT_TRUE(error.logDetail().contains(u"\"1.13.8\""_s)) << error.logDetail().toStdString();
            EXPECT_FALSE(error.userText().isEmpty());
        }
    }
#else
    GTEST_SKIP() << kNoLibrary;
#endif
}
