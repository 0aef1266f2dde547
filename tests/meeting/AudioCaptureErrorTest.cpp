/*
 * Checks the text, kind and code of the errors raised while audio capture starts. A plain error
 * carries a detail string that follows a fixed English beginning. A file error can instead wrap
 * another exception and take its detail from that, while still handing out the wrapped exception
 * itself.
 */
#include "meeting/capture/MeetingCaptureErrors.h"

#include "core/PosixError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using AudioKind = AudioCaptureError::Kind;

TEST(AudioCaptureError, describesItselfWithTheFixedEnglishTexts) {
    struct Case {
        AudioCaptureError error;
        QString text;
    };
    // A permission error has no detail, so its text ends without a colon, unlike the empty process
    // name.
    const Case cases[] = {
        {AudioCaptureError(AudioKind::processNotFound, u"us.zoom.xos"_s), u"Process not found: us.zoom.xos"_s},
        // Nothing named: nothing after the colon and its blank.
        {AudioCaptureError(AudioKind::processNotFound, QString()), u"Process not found: "_s},
        {AudioCaptureError(AudioKind::audioFileCreationFailed, u"disk full"_s),
         u"Failed to create audio file: disk full"_s},
        {AudioCaptureError(AudioKind::permissionDenied), u"System audio permission required"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.userText(), c.text);
}

// The alert shows the cause in its own words after the fixed beginning.
TEST(AudioCaptureError, aFileErrorReadsTheDescriptionOfTheErrorItWraps) {
    const std::exception_ptr ours = std::make_exception_ptr(PosixError(ENOSPC, u"open", u"/meetings/a/system.m4a"_s));
    const QString oursText = errorUserDescription(ours, {});
    // An empty description would let the first row pass with nothing after the colon.
    ASSERT_FALSE(oursText.isEmpty());
    struct Case {
        std::exception_ptr cause;
        QString text;
    };
    // The thrown int is not a std::exception and has no text to read, so it falls back to "unknown
    // error".
    const Case cases[] = {
        {ours, u"Failed to create audio file: "_s + oursText},
        {std::make_exception_ptr(std::runtime_error("encoder refused the format")),
         u"Failed to create audio file: encoder refused the format"_s},
        {std::make_exception_ptr(42), u"Failed to create audio file: unknown error"_s},
    };
    for (const Case& c : cases) {
        const AudioCaptureError error = AudioCaptureError::audioFileCreationFailed(c.cause);
        EXPECT_EQ(error.kind(), AudioKind::audioFileCreationFailed);
        EXPECT_EQ(error.userText(), c.text);
        EXPECT_EQ(error.code(), u"audio_file_creation_failed"_s);
        // Equal only if both pointers refer to the same exception object, so the cause is passed
        // on, not rebuilt.
        EXPECT_EQ(error.underlyingError(), c.cause);
    }
}
