// The text rules a finished transcription runs through before it is stored:
// filler-word removal (plain and timestamped), clean-up, Chinese script
// conversion, paragraphs from the timed lines and the leading-dot strip, on
// a generated three-hour transcript of 2,000 timed lines, in English and in
// Chinese. Reported per step and in total; the aim is 250 ms for the chain,
// and the exit status says whether both met it.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "text/ChineseScript.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/FillerWordRemover.h"
#include "text/TextUtils.h"
#include "text/TimestampedTranscriptLines.h"
#include "text/TranscriptCleanup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kLines = bench::sized(2'000, 20);
constexpr double kHours = 3.0;

struct Transcript {
    QString text;
    QString timestamped;
};

// Sentences with fillers and the odd repeat, as recognisers write them.
Transcript generate(bool chinese) {
    const QStringList english{u"So, um, we agreed to move the release to Thursday."_s,
                              u"Uh, the figures of the last quarter are checked again."_s,
                              u"You know, everyone reads the notes before the review."_s,
                              u"The open questions go to the tracker, like, today."_s};
    const QStringList mandarin{u"嗯，我们同意把发布改到星期四。"_s, u"那个，上个季度的数字要再核对一遍。"_s,
                               u"就是说，大家在评审之前先看一下笔记。"_s, u"未解决的问题今天放到跟踪系统里。"_s};
    const QStringList& sentences = chinese ? mandarin : english;
    Transcript transcript;
    QStringList plain;
    QStringList timed;
    const double step = kHours * 3600.0 / kLines;
    for (int i = 0; i < kLines; ++i) {
        const QString sentence = sentences[i % sentences.size()];
        const double start = i * step;
        plain.append(sentence);
        timed.append(u"[%1 --> %2] %3"_s.arg(formatLineTime(start), formatLineTime(start + step * 0.9), sentence));
    }
    transcript.text = plain.join(chinese ? QString() : u" "_s);
    transcript.timestamped = timed.join(u'\n');
    return transcript;
}

std::string decimal(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Whether the chain met its aim.
bool measure(bool chinese, const DominantLanguageRecognizer& recognizer) {
    const Transcript input = generate(chinese);
    const TranscriptionLanguage language =
        chinese ? TranscriptionLanguage::simplifiedChinese : TranscriptionLanguage::english;
    double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    qsizetype outputLength = 0;
    // The first round also compiles the patterns and loads the converters.
    // Two rounds at least: the first is not counted.
    for (int round = 0; round < bench::sized(6, 2); ++round) {
        QElapsedTimer step;
        double times[6] = {};
        step.start();
        QString text = FillerWordRemover::removeFillerWords(input.text, language, recognizer);
        QString timestamped =
            FillerWordRemover::removeFillerWordsPreservingTimestamps(input.timestamped, language, recognizer);
        times[0] = elapsedMs(step);
        step.restart();
        text = cleanTranscriptionText(text);
        times[1] = elapsedMs(step);
        step.restart();
        const ChineseScriptConversion converted =
            convertChineseScript(text, timestamped, language, false, recognizer);
        times[2] = elapsedMs(step);
        step.restart();
        const QString paragraphs = TextUtils::formatTranscriptParagraphs(converted.text, converted.timestampedText);
        times[3] = elapsedMs(step);
        step.restart();
        const QString stored = TextUtils::stripLeadingDotsAndSpaces(paragraphs);
        times[4] = elapsedMs(step);
        times[5] = times[0] + times[1] + times[2] + times[3] + times[4];
        outputLength = stored.size();
        if (round == 0)
            continue;
        for (int i = 0; i < 6; ++i)
            best[i] = std::min(best[i], times[i]);
    }
    std::printf("text_rules transcript=%s lines=%d chars=%lld fillers_ms=%s cleanup_ms=%s script_ms=%s "
                "paragraphs_ms=%s dots_ms=%s total_ms=%s out_chars=%lld\n",
                chinese ? "chinese" : "english", kLines, static_cast<long long>(input.text.size()),
                decimal(best[0]).c_str(), decimal(best[1]).c_str(), decimal(best[2]).c_str(),
                decimal(best[3]).c_str(), decimal(best[4]).c_str(), decimal(best[5]).c_str(),
                static_cast<long long>(outputLength));
    return bench::reportGoal({std::string(chinese ? "Chinese" : "English") + " transcript's whole chain", 250, "ms",
                              bench::GoalBound::AtMost, 1},
                             best[5]);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const Cld2DominantLanguageRecognizer recognizer;
    const bool english = measure(false, recognizer);
    const bool chinese = measure(true, recognizer);
    return bench::timedGoalHolds(english && chinese) ? 0 : 1;
}
