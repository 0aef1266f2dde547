/*
 * Runs the failure logger over a table of cases and checks that each call writes exactly one line,
 * naming the resolution, the snapshot's status and whether the run had a detail.
 */
#include "state/ReTranscriptionFailureResolution.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ReTranscriptionFailureResolution, logsTheCaseNameTheSnapshotStatusAndTheRunDetail) {
    using R = ReTranscriptionFailureResolution;
    struct Case {
        R resolution;
        MessageTranscriptionStatus status;
        bool detailSet;
        QString line;
    };
    // The status is not logged by its enumerator's spelling in every case: noSpeech comes out as
    // no_speech, while resolutions keep their camel case.
    const Case cases[] = {
        {R::restoreSnapshot, MessageTranscriptionStatus::normal, false,
         u"[ReTranscribe] no new transcript \u2014 resolution=restoreSnapshot snapshot_status=normal run_detail=none"_s},
        {R::keepNewFailure, MessageTranscriptionStatus::failed, true,
         u"[ReTranscribe] no new transcript \u2014 resolution=keepNewFailure snapshot_status=failed run_detail=set"_s},
        {R::writeFailure, MessageTranscriptionStatus::noSpeech, true,
         u"[ReTranscribe] no new transcript \u2014 resolution=writeFailure snapshot_status=no_speech run_detail=set"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A fresh capture per case keeps out earlier lines, so a duplicate also fails the
        // comparison.
        LogCapture log;
        logReTranscriptionFailureResolution(c.resolution, c.status, c.detailSet);
        EXPECT_EQ(log.lines(), QStringList{c.line});
    }
}
