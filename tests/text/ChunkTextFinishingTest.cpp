#include "text/ChunkTextFinishing.h"

#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/StandardTranscriptTextRules.h"
#include "text/VirevidHallucinationFilter.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace chunk_text_finishing_test {

const QString kFillerOnlyLine = u"[MeetingASR] Chunk was only filler words: no letters or digits left after "
                                u"filler-word removal \u2014 treated as silence"_s;

class ChunkTextFinishing : public testing::Test {
protected:
    std::optional<QString> finish(const QString& text, bool removeFillers,
                                  const std::optional<QString>& timestamped = std::nullopt,
                                  bool paragraphsFromTimestamps = true) const {
        return finishChunkText(text, timestamped, paragraphsFromTimestamps,
                               {removeFillers, TranscriptionLanguage::english}, rules);
    }

    FakeDominantLanguageRecognizer recognizer;
    StandardTranscriptTextRules rules{recognizer, [] { return QStringList{u"en-US"_s}; }};
};

TEST_F(ChunkTextFinishing, answersTheFinishedTextOrSilence) {
    struct Case {
        QString text;
        bool removeFillers;
        std::optional<QString> expected;
        bool logsFillerOnly = false;
    };
    const Case cases[] = {
        {u" \n\t \n"_s, false, std::nullopt},
        // Nothing is left once the leading dots go.
        {u"."_s, false, std::nullopt},
        {u"... so we start"_s, false, u"so we start"_s},
        {u"42 17"_s, false, std::nullopt},
        {u"\u266a \u266a"_s, false, std::nullopt},
        {u"Hello , world  again"_s, false, u"Hello, world again"_s},
        {u"No audio detected, please check your microphone"_s, false, std::nullopt},
        {u"we should go we should go we should go now"_s, false, u"we should go now"_s},
        // The program's own texts are never speech.
        {u"No speech detected"_s, false, std::nullopt},
        {u"  No speech detected \n"_s, true, std::nullopt},
        {u"Transcribing..."_s, false, std::nullopt},
        {u"Modell wird geladen..."_s, false, std::nullopt},
        {u"Transcription failed; audio saved"_s, false, std::nullopt},
        {u"Transcription cancelled. Your audio was kept."_s, false, std::nullopt},
        // Speech that only begins like a failure is kept, filler words or not.
        {u"Failed to reach them in time."_s, false, u"Failed to reach them in time."_s},
        {u"Failed to reach them in time."_s, true, u"Failed to reach them in time."_s},
        {u"Error: the totals were wrong."_s, false, u"Error: the totals were wrong."_s},
        {u"No speech detected today"_s, false, u"No speech detected today"_s},
        // Filler-word removal off leaves fillers and annotations alone.
        {u"(laughs)"_s, false, u"(laughs)"_s},
        {u"Um, uh."_s, false, u"Um, uh."_s},
        // On: fillers leaving only punctuation, or only an annotation, are silence.
        {u"Um, uh."_s, true, std::nullopt, true},
        {u"(laughs) um"_s, true, std::nullopt, true},
        {u"[music] uh, \u266a la la \u266a"_s, true, std::nullopt, true},
        {u"\u3010\u7b11\u3011 um"_s, true, std::nullopt, true},
        {u"\uff08\u7b11\uff09 um"_s, true, std::nullopt, true},
        {u"*coughs* uh"_s, true, std::nullopt, true},
        // A music mark may be left open to the end of its line.
        {u"\u266b la la la uh"_s, true, std::nullopt, true},
        {u"right \u266a la"_s, true, u"right \u266a la"_s},
        // An annotation beside a real word stays in the answer.
        {u"(laughs) right"_s, true, u"(laughs) right"_s},
        {u"Um, so we should, uh, go."_s, true, u"so we should, go."_s},
        // A digit outside the annotations is something said.
        {u"(laughs) 42"_s, true, u"(laughs) 42"_s},
        {u"um"_s, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.removeFillers ? " (fillers removed)" : ""));
        const LogCapture log;
        EXPECT_EQ(finish(c.text, c.removeFillers), c.expected);
        EXPECT_EQ(log.count(kFillerOnlyLine), c.logsFillerOnly ? 1 : 0);
    }
}

// The sentence rule breaks this transcript after "report." (60 s gathered,
// "Dr." is no sentence end). The repetition step rejoins words with single
// spaces, so a break leaves only a double space behind it: the timed-line
// rule gives the text back as it came, the sentence rule does not.
TEST_F(ChunkTextFinishing, paragraphsComeFromTheTimestampedLines) {
    const QString timestamped = u"[00:00:00.000 --> 00:00:10.000] We start the meeting.\n"
                                u"[00:00:10.000 --> 00:00:20.000] The budget is ready.\n"
                                u"[00:00:20.000 --> 00:00:30.000] Sales grew again.\n"
                                u"[00:00:30.000 --> 00:00:40.000] Costs stayed flat.\n"
                                u"[00:00:40.000 --> 00:00:50.000] We thank Dr.\n"
                                u"[00:00:50.000 --> 00:01:00.000] Smith for the report.\n"
                                u"[00:01:00.000 --> 00:01:10.000] Questions came next.\n"
                                u"[00:01:10.000 --> 00:01:20.000] Thanks all.\n"_s;
    const QString text = u"We start the meeting. The budget is ready. Sales grew again. Costs stayed flat. "
                         u"We thank Dr. Smith for the report. Questions came next. Thanks all."_s;
    const std::optional<QString> fromTimestamps = finish(text, false, timestamped, true);
    const std::optional<QString> fromSentences = finish(text, false, timestamped, false);
    EXPECT_EQ(fromTimestamps, text);
    EXPECT_EQ(fromSentences, u"We start the meeting. The budget is ready. Sales grew again. Costs stayed flat. "
                             u"We thank Dr. Smith for the report.  Questions came next. Thanks all."_s);
    EXPECT_EQ(finish(text, false, std::nullopt, true), text);
}

// A Virevid window that only heard a credit line says nothing.
TEST_F(ChunkTextFinishing, aCreditLineAloneIsSilence) {
    for (const QString& heard : {u" (字幕製作:林曉風)。\n"_s, u"字幕由 Nimbusub.example 社區提供"_s}) {
        SCOPED_TRACE(heard.toStdString());
        EXPECT_EQ(finish(removeVirevidHallucinations(heard).trimmed(), false, std::nullopt, false), std::nullopt);
    }
    EXPECT_EQ(finish(removeVirevidHallucinations(u"(字幕製作:林曉風)好的"_s).trimmed(), false, std::nullopt, false),
              u"好的"_s);
}

// The interface in another language: its "No speech detected" is the
// program's own text, and the English one is then speech like any other.
class GermanNoSpeechTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArrayView(context) == "StatusTexts" && QByteArrayView(source) == "No speech detected")
            return u"Keine Sprache erkannt"_s;
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST_F(ChunkTextFinishing, noSpeechTextIsSilenceInTheInterfaceLanguage) {
    GermanNoSpeechTranslator german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    EXPECT_EQ(finish(u"Keine Sprache erkannt"_s, false), std::nullopt);
    EXPECT_EQ(finish(u"Keine Sprache erkannt"_s, true), std::nullopt);
    EXPECT_EQ(finish(u"No speech detected"_s, false), u"No speech detected"_s);
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(finish(u"No speech detected"_s, false), std::nullopt);
    EXPECT_EQ(finish(u"Keine Sprache erkannt"_s, false), u"Keine Sprache erkannt"_s);
}

} // namespace chunk_text_finishing_test
