/*
 * Pins how a note's text is read as a transcription status and how that status is stored. Tables
 * of texts go through inferTranscriptionStatus, and what persistedTranscriptionStatusValue writes
 * must lead a later load back to the same status. Later tests build note fields by hand and ask
 * whether the note shows a placeholder, lacks its final transcript or has usable text. English and
 * German rules show what depends on the interface language. While a note's status is not
 * authoritative its text is read for an outcome; once it is, the stored status wins.
 */
#include "library/status/TranscriptionStatusRules.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto normal = MessageTranscriptionStatus::normal;
constexpr auto failed = MessageTranscriptionStatus::failed;
constexpr auto noSpeech = MessageTranscriptionStatus::noSpeech;

// The cases below rely on the home folder and user name given to the sanitizer: a reason that
// names "alice" or a path must lose its detail, while its status stays failed.
TranscriptionStatusRules englishRules() {
    return TranscriptionStatusRules(StatusTexts::english(), FailureDetailSanitizer(u"/home/alice"_s, u"alice"_s));
}

StatusTexts germanTexts() {
    return StatusTexts{
        .noSpeechDetected = u"Keine Sprache erkannt"_s,
        .voiceTypingFailure = u"Spracheingabe fehlgeschlagen, Audio gesichert"_s,
        .transcriptionFailed = u"Transkription fehlgeschlagen"_s,
        .noTranscriptAvailable = u"Kein Transkript verfügbar"_s,
        .recovered = u"Wiederhergestellt"_s,
        .transcribing = u"Transkribieren..."_s,
        // Not among the fixed placeholders, so only the interface language knows it.
        .loadingModel = u"Lade Modell..."_s,
        .processingAudio = u"Audio wird verarbeitet..."_s,
        .extractingAudio = u"Audio wird extrahiert..."_s,
    };
}

TranscriptionStatusRules germanRules() {
    return TranscriptionStatusRules(germanTexts(), FailureDetailSanitizer(u"/home/alice"_s, u"alice"_s));
}

struct InferenceCase {
    QString text;
    TranscriptionState expected;
};

void expectInferences(const TranscriptionStatusRules& rules, const std::vector<InferenceCase>& cases) {
    for (const InferenceCase& c : cases) {
        // Some rows run to thousands of characters, so the trace carries just the first 80.
        SCOPED_TRACE(c.text.left(80).toStdString());
        const TranscriptionState inferred = rules.inferTranscriptionStatus(c.text);
        EXPECT_EQ(inferred.status, c.expected.status);
        EXPECT_EQ(inferred.failureDetail, c.expected.failureDetail);
    }
}

} // namespace

TEST(TranscriptionStatusRules, infersStatusFromOutcomeTexts) {
    // Outer blanks are trimmed and the rest must match exactly, case included: "no speech
    // detected" stays normal, and so does "(Recovered)No transcript available" for want of the
    // space after the bracket. "Transcription failed" alone is normal too; it takes the "Error:"
    // prefix to make it a failure.
    expectInferences(englishRules(), {
        {u""_s, {normal, {}}},
        {u" \n\t "_s, {normal, {}}},
        {u"Hello world"_s, {normal, {}}},
        {u"Transcribing..."_s, {normal, {}}},
        {u"No speech detected"_s, {noSpeech, {}}},
        {u"  No speech detected\n"_s, {noSpeech, {}}},
        {u"no speech detected"_s, {normal, {}}},
        {u"Transcription failed; audio saved"_s, {failed, {}}},
        {u"No transcript available"_s, {failed, {}}},
        {u"(Recovered) No transcript available"_s, {failed, {}}},
        {u"(Recovered)No transcript available"_s, {normal, {}}},
        {u"Transcription failed"_s, {normal, {}}},
        {u"failed to load"_s, {normal, {}}},
        {u"The error: none"_s, {normal, {}}},
    });
}

TEST(TranscriptionStatusRules, errorPrefixFailsWithItsReasonAsDetail) {
    // The prefix alone makes the status failed. The detail is the trimmed rest, dropped when it is
    // empty, repeats the general failure text, holds a path or the user's name, or runs past 300
    // characters: 300 x's are kept, 301 leave no detail, and the status is failed both times.
    expectInferences(englishRules(), {
        {u"Error: Transcription failed"_s, {failed, {}}},
        {u"Error:Transcription failed"_s, {failed, {}}},
        {u"Error: model missing"_s, {failed, u"model missing"_s}},
        {u"  Error:   model missing \n"_s, {failed, u"model missing"_s}},
        {u"Error:"_s, {failed, {}}},
        {u"Error: cannot open /tmp/a.wav"_s, {failed, {}}},
        {u"Error: the disk of alice is full"_s, {failed, {}}},
        {u"Error: "_s + QString(300, u'x'), {failed, QString(300, u'x')}},
        {u"Error: "_s + QString(301, u'x'), {failed, {}}},
    });
}

TEST(TranscriptionStatusRules, failedToPrefixFailsWithTheWholeTextAsDetail) {
    // Here the prefix is part of the detail and counts towards its 300 characters: "Failed to "
    // and 300 x's make 310, so the detail goes, whereas the same 300 after "Error: " are kept. A
    // "~" is enough to drop it as well.
    expectInferences(englishRules(), {
        {u"Failed to load model"_s, {failed, u"Failed to load model"_s}},
        {u" Failed to load model \n"_s, {failed, u"Failed to load model"_s}},
        {u"Failed to open ~"_s, {failed, {}}},
        {u"Failed to "_s + QString(300, u'x'), {failed, {}}},
    });
}

// The limit is 2048 bytes of UTF-8, not characters. The rows at the limit have no detail because
// each reason is longer than 300 characters, so the failed status alone shows that they were read.
TEST(TranscriptionStatusRules, textsBeyondTheStatusSizeAreNeverOutcomes) {
    // "Error: x" and two bytes per "é": 8 + 2 × 1020 = 2048 bytes.
    const QString atLimit = u"Error: x"_s + QString(1020, u'é');
    const QString overLimit = atLimit + u"y"_s;
    // 18 + 2048 bytes. Trimmed, it would be an exact outcome text, so its staying normal shows
    // that the size is taken before trimming.
    const QString padded = u"No speech detected"_s + QString(2048, u' ');
    const QString longError = u"Error: "_s + QString(2993, u'x');
    // Three bytes per "€" and four per emoji, two UTF-16 units each.
    const QString threeByteAtLimit = u"Error: x"_s + QString(680, u'€');
    // 8 + 4 × 510 = 2048 bytes in 1028 UTF-16 units. The loop is needed because QString's
    // repeating constructor takes one QChar, and an emoji is a pair of them.
    QString emojiAtLimit = u"Error: x"_s;
    for (int i = 0; i < 510; ++i)
        emojiAtLimit += u"😀"_s;
    expectInferences(englishRules(), {
        {atLimit, {failed, {}}},
        {overLimit, {normal, {}}},
        {threeByteAtLimit, {failed, {}}},
        {threeByteAtLimit + u"y"_s, {normal, {}}},
        {emojiAtLimit, {failed, {}}},
        {emojiAtLimit + u"y"_s, {normal, {}}},
        {padded, {normal, {}}},
        {longError, {normal, {}}},
    });
}

TEST(TranscriptionStatusRules, recognisesTheInterfaceLanguageBesideTheLiteralTexts) {
    // The English texts keep their meaning under another interface language. A recovered note
    // needs its marker and its text in one language: "(Recovered) Kein Transkript verfügbar" mixes
    // them and is normal. The general failure text is dropped as a detail in both languages.
    expectInferences(germanRules(), {
        {u"Keine Sprache erkannt"_s, {noSpeech, {}}},
        {u"No speech detected"_s, {noSpeech, {}}},
        {u"Spracheingabe fehlgeschlagen, Audio gesichert"_s, {failed, {}}},
        {u"Transcription failed; audio saved"_s, {failed, {}}},
        {u"Kein Transkript verfügbar"_s, {failed, {}}},
        {u"(Wiederhergestellt) Kein Transkript verfügbar"_s, {failed, {}}},
        {u"(Recovered) No transcript available"_s, {failed, {}}},
        {u"(Recovered) Kein Transkript verfügbar"_s, {normal, {}}},
        {u"Error: Transkription fehlgeschlagen"_s, {failed, {}}},
        {u"Error: Transcription failed"_s, {failed, {}}},
    });
}

TEST(TranscriptionStatusRules, writesNormalOnlyWhereTheTextWouldReadAsAnOutcome) {
    struct Case {
        MessageTranscriptionStatus status;
        QString text;
        QString transcript;
        std::optional<QString> expected;
    };
    // Failed and noSpeech are written as they are. Normal is written when the text or the
    // transcript alone would read as an outcome, as in the last two rows; otherwise nothing is
    // stored. "Transcribing..." is a placeholder and not an outcome, so it needs no stored value.
    const Case cases[] = {
        {failed, u"Hello"_s, u"Hello"_s, u"failed"_s},
        {noSpeech, u"No speech detected"_s, u""_s, u"no_speech"_s},
        {normal, u"Hello"_s, u"Hello"_s, std::nullopt},
        {normal, u"Transcribing..."_s, u""_s, std::nullopt},
        {normal, u"No speech detected"_s, u"No speech detected"_s, u"normal"_s},
        {normal, u"Error: the demo went wrong"_s, u"Error: the demo went wrong"_s, u"normal"_s},
        {normal, u"Hello"_s, u"Failed to mention the budget"_s, u"normal"_s},
        {normal, u"Failed to mention the budget"_s, u"Hello"_s, u"normal"_s},
    };
    const TranscriptionStatusRules rules = englishRules();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.text + u" | "_s + c.transcript).toStdString());
        EXPECT_EQ(rules.persistedTranscriptionStatusValue(c.status, c.text, c.transcript), c.expected);
    }
}

TEST(TranscriptionStatusRules, writtenStatusReadsBackAsTheNotesStatus) {
    // What the loader does with a row: the stored value when present, else the text's inference.
    const TranscriptionStatusRules rules = englishRules();
    const QString texts[] = {u"Hello"_s, u"No speech detected"_s, u"Error: boom"_s, u"Failed to go"_s,
                             u"No transcript available"_s};
    // All pairs are tried, including those where status and text disagree: "No speech detected"
    // held as normal has to store "normal", or the load would infer noSpeech.
    for (const MessageTranscriptionStatus status : {normal, failed, noSpeech}) {
        for (const QString& text : texts) {
            SCOPED_TRACE((messageTranscriptionStatusRawText(status) + u" | "_s + text).toStdString());
            const std::optional<QString> stored = rules.persistedTranscriptionStatusValue(status, text, text);
            // "Hello" held as normal stores nothing and infers normal again; held as failed it
            // stores "failed", which the text would not give back.
            const MessageTranscriptionStatus loaded =
                stored ? *messageTranscriptionStatusFromRaw(*stored) : rules.inferTranscriptionStatus(text).status;
            EXPECT_EQ(loaded, status);
        }
    }
}

TEST(TranscriptionStatusRules, replacementRulesApplyOnlyToTranscriptContent) {
    struct Case {
        QString text;
        bool english;
        bool german;
    };
    // Blank texts and those that open with a failure prefix are turned away under both languages.
    // Status texts are matched in the rules' own language: "No speech detected" is content to the
    // German rules here, although they infer noSpeech from it, and "Transkribieren..." is content
    // to the English ones. "Loading model..." is held back by neither.
    const Case cases[] = {
        {u""_s, false, false},
        {u" \n "_s, false, false},
        {u"Hello world"_s, true, true},
        {u"No speech detected"_s, false, true},
        {u" Transcribing... "_s, false, true},
        {u"Processing audio..."_s, false, true},
        {u"Extracting audio..."_s, false, true},
        {u"Loading model..."_s, true, true},
        {u"Transkribieren..."_s, true, false},
        {u"Keine Sprache erkannt"_s, true, false},
        {u"Error: boom"_s, false, false},
        {u"  Failed to load"_s, false, false},
        {u"It failed to load"_s, true, true},
    };
    const TranscriptionStatusRules english = englishRules();
    const TranscriptionStatusRules german = germanRules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(english.isEligibleForReplacementRules(c.text), c.english);
        EXPECT_EQ(german.isEligibleForReplacementRules(c.text), c.german);
    }
}

TEST(TranscriptionStatusRules, placeholdersIncludeTheInterfaceLanguage) {
    const TranscriptionStatusRules english = englishRules();
    const TranscriptionStatusRules german = germanRules();
    // Unlike the eligibility check above, this one compares without trimming, and it takes a fixed
    // list of placeholders in more than one language besides the interface's own texts. Hence
    // "Audio wird extrahiert..." holds under English, while "Lade Modell..." needs the German
    // rules.
    EXPECT_TRUE(english.isStatusPlaceholderText(u"Audio wird extrahiert..."));
    EXPECT_TRUE(german.isStatusPlaceholderText(u"Transcribing..."));
    EXPECT_TRUE(german.isStatusPlaceholderText(u"Lade Modell..."));
    EXPECT_FALSE(english.isStatusPlaceholderText(u"Lade Modell..."));
    EXPECT_FALSE(english.isStatusPlaceholderText(u"Transcribing... "));
}

namespace {

// Answers the status texts' keys the way an installed German catalogue would.
class GermanStatusTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string tells Qt that there is no translation here, and the caller then gets the
        // source text back.
        if (QByteArrayView(context) != "StatusTexts")
            return {};
        if (QByteArrayView(source) == "No speech detected")
            return u"Keine Sprache erkannt"_s;
        if (QByteArrayView(source) == "voice_typing_failed_audio_saved")
            return u"Spracheingabe fehlgeschlagen, Audio gesichert"_s;
        if (QByteArrayView(source) == "Loading model...")
            return u"Lade Modell..."_s;
        return {};
    }
    // QTranslator calls itself empty while no catalogue file is loaded, as here; the override lets
    // Qt treat it as a translator with content.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(TranscriptionStatusRules, resolvesTheStatusTextsInTheInterfaceLanguage) {
    GermanStatusTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const StatusTexts resolved = StatusTexts::resolve();
    // Removed before the checks, so these rest on the texts already resolved, and later tests do
    // not see the German ones.
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(resolved.noSpeechDetected, u"Keine Sprache erkannt"_s);
    EXPECT_EQ(resolved.voiceTypingFailure, u"Spracheingabe fehlgeschlagen, Audio gesichert"_s);
    EXPECT_EQ(resolved.loadingModel, u"Lade Modell..."_s);
    EXPECT_EQ(resolved.transcriptionFailed, u"Transcription failed"_s);
    const TranscriptionStatusRules rules(resolved, FailureDetailSanitizer(u"/home/alice"_s, u"alice"_s));
    EXPECT_EQ(rules.inferTranscriptionStatus(u"Keine Sprache erkannt").status, noSpeech);
    EXPECT_TRUE(rules.isStatusPlaceholderText(u"Lade Modell..."));
}

TEST(TranscriptionStatusRules, englishInterfaceResolvesToTheEnglishTexts) {
    // No translation is installed in tests.
    const StatusTexts resolved = StatusTexts::resolve();
    const StatusTexts english = StatusTexts::english();
    EXPECT_EQ(resolved.noSpeechDetected, english.noSpeechDetected);
    // This text is looked up by a key, not by its English wording. Without a translation the
    // lookup yields the key itself, so resolve() must put the English text in its place.
    EXPECT_EQ(resolved.voiceTypingFailure, english.voiceTypingFailure);
    EXPECT_EQ(resolved.transcriptionFailed, english.transcriptionFailed);
    EXPECT_EQ(resolved.noTranscriptAvailable, english.noTranscriptAvailable);
    EXPECT_EQ(resolved.recovered, english.recovered);
    EXPECT_EQ(resolved.transcribing, english.transcribing);
    EXPECT_EQ(resolved.loadingModel, english.loadingModel);
    EXPECT_EQ(resolved.processingAudio, english.processingAudio);
    EXPECT_EQ(resolved.extractingAudio, english.extractingAudio);
}

namespace {

// Leaves the status fields at their defaults, which the tests treat as open: the text, not a
// stored status, decides.
MessageStatusFields openNote(const QString& text, const QString& transcript) {
    MessageStatusFields note;
    note.text = text;
    note.effectiveTranscriptText = transcript;
    return note;
}

MessageStatusFields authoritativeNote(MessageTranscriptionStatus status, const QString& text,
                                      std::optional<QString> detail = std::nullopt) {
    MessageStatusFields note = openNote(text, text);
    note.transcriptionStatus = status;
    note.transcriptionFailureDetail = std::move(detail);
    note.transcriptionStatusIsAuthoritative = true;
    return note;
}

} // namespace

TEST(TranscriptionStatusRules, placeholderGivesWayToAUsableTranscript) {
    const TranscriptionStatusRules rules = englishRules();
    // The placeholder shows while the effective transcript is not usable, and a transcript that is
    // itself the placeholder is not. lacksFinalTranscript goes by the text here, so with "We met
    // at noon." the note stops showing the placeholder and yet still counts as unfinished. One
    // trailing blank makes the text no placeholder for either.
    EXPECT_TRUE(rules.isShowingStatusPlaceholder(openNote(u"Transcribing..."_s, u""_s)));
    EXPECT_TRUE(rules.isShowingStatusPlaceholder(openNote(u"Transcribing..."_s, u"Transcribing..."_s)));
    EXPECT_FALSE(rules.isShowingStatusPlaceholder(openNote(u"Transcribing..."_s, u"We met at noon."_s)));
    EXPECT_FALSE(rules.isShowingStatusPlaceholder(openNote(u"Transcribing... "_s, u""_s)));
    EXPECT_FALSE(rules.lacksFinalTranscript(openNote(u"Transcribing... "_s, u""_s)));
    EXPECT_TRUE(rules.lacksFinalTranscript(openNote(u"Transcribing..."_s, u"We met at noon."_s)));
}

TEST(TranscriptionStatusRules, placeholderTextsLongerThan256BytesAreNeverPlaceholders) {
    StatusTexts texts = StatusTexts::english();
    // These are 256 and 257 bytes: the first is still matched, the second is not, although it is
    // the interface's own text.
    texts.transcribing = QString(256, u'x');
    texts.loadingModel = QString(257, u'y');
    const TranscriptionStatusRules rules(texts, FailureDetailSanitizer(u"/home/alice"_s, u"alice"_s));
    EXPECT_TRUE(rules.isShowingStatusPlaceholder(openNote(texts.transcribing, u""_s)));
    EXPECT_FALSE(rules.isShowingStatusPlaceholder(openNote(texts.loadingModel, u""_s)));
}

TEST(TranscriptionStatusRules, fixedPlaceholdersOfAnyLanguageLackTheFinalTranscript) {
    const TranscriptionStatusRules english = englishRules();
    EXPECT_TRUE(english.lacksFinalTranscript(openNote(u"Audio wird extrahiert..."_s, u""_s)));
    EXPECT_TRUE(english.isShowingStatusPlaceholder(openNote(u"Audio wird extrahiert..."_s, u""_s)));
    // A placeholder known only to the interface language is shown as one but
    // does not count as unfinished work.
    const TranscriptionStatusRules german = germanRules();
    EXPECT_TRUE(german.isShowingStatusPlaceholder(openNote(u"Lade Modell..."_s, u""_s)));
    EXPECT_FALSE(german.lacksFinalTranscript(openNote(u"Lade Modell..."_s, u""_s)));
}

TEST(TranscriptionStatusRules, unfinishedImportsAndExplicitOutcomesLackTheFinalTranscript) {
    const TranscriptionStatusRules rules = englishRules();
    // These three notes have an ordinary sentence as text and one mark each, which shows that each
    // mark is enough on its own.
    MessageStatusFields video = openNote(u"A sentence."_s, u"A sentence."_s);
    video.hasVideoImportRecoveryState = true;
    MessageStatusFields audio = openNote(u"A sentence."_s, u"A sentence."_s);
    audio.isAudioImportInterruptedOrFailed = true;
    MessageStatusFields nonAuthoritativeFailed = openNote(u"A sentence."_s, u"A sentence."_s);
    // Set without the authoritative flag: a failed status counts here even so.
    nonAuthoritativeFailed.transcriptionStatus = MessageTranscriptionStatus::failed;
    EXPECT_TRUE(rules.lacksFinalTranscript(video));
    EXPECT_TRUE(rules.lacksFinalTranscript(audio));
    EXPECT_TRUE(rules.lacksFinalTranscript(nonAuthoritativeFailed));
    EXPECT_TRUE(rules.lacksFinalTranscript(openNote(u"No speech detected"_s, u"No speech detected"_s)));
    // An authoritative normal status overrules a text that reads as no speech in the open note
    // just before.
    EXPECT_FALSE(rules.lacksFinalTranscript(authoritativeNote(normal, u"No speech detected"_s)));
    EXPECT_FALSE(rules.lacksFinalTranscript(openNote(u"A sentence."_s, u"A sentence."_s)));
}

TEST(TranscriptionStatusRules, usableTranscriptFollowsTheEffectiveTextAndTheStatus) {
    const TranscriptionStatusRules rules = englishRules();
    struct Case {
        const char* name;
        MessageStatusFields note;
        std::optional<QString> expected;
    };
    // 2 + 4095 = 4097 bytes, one past the size up to which a transcript is trimmed, so it comes
    // back with its leading blanks. The next text has 1 + 4094 + 1 = 4096 and is trimmed to 4094.
    const QString longText = u"  "_s + QString(4095, u'x');
    const QString atTrimLimit = u" "_s + QString(4094, u'x') + u" "_s;
    // The effective transcript is judged after trimming: blank, placeholder or outcome texts give
    // nothing. With an authoritative status the wording no longer matters: normal lets "Error:
    // boom" through as words, while failed and noSpeech hold back even real words.
    const Case cases[] = {
        {"trimmed", openNote(u"x"_s, u"\n  We met.  \n"_s), u"We met."_s},
        {"blank", openNote(u"x"_s, u"   "_s), std::nullopt},
        {"placeholder", openNote(u"x"_s, u" Transcribing... "_s), std::nullopt},
        {"open no speech", openNote(u"An ordinary sentence."_s, u"No speech detected"_s), std::nullopt},
        {"open error", openNote(u"x"_s, u"Error: boom"_s), std::nullopt},
        {"authoritative normal error text", authoritativeNote(normal, u"Error: boom"_s), u"Error: boom"_s},
        {"authoritative failed", authoritativeNote(failed, u"Real words"_s), std::nullopt},
        {"authoritative no speech", authoritativeNote(noSpeech, u"Real words"_s), std::nullopt},
        {"over 4096 bytes untrimmed", openNote(u"x"_s, longText), longText},
        {"4096 bytes trimmed", openNote(u"x"_s, atTrimLimit), QString(4094, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.usableTranscriptText(c.note), c.expected);
    }
}

TEST(TranscriptionStatusRules, resolvedStateFollowsTheTextOnlyWhileOpen) {
    const TranscriptionStatusRules rules = englishRules();
    const MessageStatusFields openError = openNote(u"Error: network down"_s, u"Error: network down"_s);
    EXPECT_EQ(rules.resolvedTranscriptionState(openError), (TranscriptionState{failed, u"network down"_s}));
    // Gives a state when an open note's text reads as an outcome. An authoritative status and an
    // ordinary sentence both give no value, as the next two notes show.
    EXPECT_EQ(rules.legacyInferredTranscriptionState(openError), (TranscriptionState{failed, u"network down"_s}));

    const MessageStatusFields authoritativeNormal = authoritativeNote(normal, u"Error: network down"_s);
    EXPECT_EQ(rules.resolvedTranscriptionState(authoritativeNormal), TranscriptionState{});
    EXPECT_EQ(rules.legacyInferredTranscriptionState(authoritativeNormal), std::nullopt);

    // Resolution reads the text, the usable transcript the effective text.
    const MessageStatusFields loaded = openNote(u"An ordinary sentence."_s, u"No speech detected"_s);
    EXPECT_EQ(rules.resolvedTranscriptionState(loaded), TranscriptionState{});
    EXPECT_EQ(rules.legacyInferredTranscriptionState(loaded), std::nullopt);

    EXPECT_EQ(rules.legacyInferredTranscriptionState(openNote(u"No speech detected"_s, u""_s)),
              (TranscriptionState{noSpeech, std::nullopt}));
}

TEST(TranscriptionStatusRules, storedStateCarriesADetailOnlyWhenFailed) {
    EXPECT_EQ(TranscriptionStatusRules::storedTranscriptionState(authoritativeNote(failed, u"x"_s, u"disk full"_s)),
              (TranscriptionState{failed, u"disk full"_s}));
    // A detail left over from an earlier failure must not show up once the status is something
    // else.
    MessageStatusFields stale = authoritativeNote(noSpeech, u"x"_s, u"disk full"_s);
    EXPECT_EQ(TranscriptionStatusRules::storedTranscriptionState(stale), (TranscriptionState{noSpeech, std::nullopt}));
    stale.transcriptionStatus = normal;
    EXPECT_EQ(TranscriptionStatusRules::storedTranscriptionState(stale), TranscriptionState{});
    EXPECT_EQ(englishRules().resolvedTranscriptionState(stale), TranscriptionState{});
}
