/*
 * Turns sample texts and errors into the detail line shown for a failed transcription and compares
 * it with what each should give. There are three outcomes: a shared line for empty audio,
 * conversion, model or busy; the error's own user text; or no line at all. Typed errors are
 * decided by their kind, system errors by domain and code, and free text by its words. A system
 * error that none of these can place gives no line and writes one log entry, so the tables check
 * the log beside the result.
 */
#include "recognition/failuredetails/TranscriptionFailureDetails.h"

#include "audio/decode/AudioDecodeError.h"
#include "core/CancelledError.h"
#include "core/PosixError.h"
#include "import/VideoError.h"
#include "models/ParakeetLoadFailure.h"
#include "models/parakeet/ParakeetError.h"
#include "platform/media/MediaDecoder.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "recognition/virevid/VirevidError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// An error of any system domain and code, as the domain rules read it.
class DomainError final : public Error {
public:
    // The description goes to the base class, while domain and code are kept here and handed out
    // by the overrides. One class can thus pose as AudioDecodeError 9 or ResampleError 1 without
    // the real type, which also reaches codes such as -1.
    DomainError(QString domain, qint64 code, QString description)
        : Error(u"domain_error"_s, std::move(description), u"domain_error"_s), m_domain(std::move(domain)),
          m_code(code) {}
    QString errorDomain() const override { return m_domain; }
    qint64 domainCode() const override { return m_code; }

private:
    QString m_domain;
    qint64 m_code;
};

// Taking the base class by reference keeps the error's dynamic type, so the classification still
// sees what was built. It also gives the lambdas in the tables one plain call for error values,
// apart from the overload that takes an exception_ptr.
std::optional<QString> detailOf(const std::exception& error) {
    return failureDetailForError(error);
}

// Looks up the effective user. The entry can be null, for example for a user id without an
// account, and the result is then empty, which makes the login case below drop out. The name is
// copied at once because getpwuid returns storage that a later call may overwrite.
QString loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// QString's own fill constructor repeats a single UTF-16 unit; this repeats a whole string, as
// needed for a letter followed by a combining accent.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

// Log lines are picked out by this prefix, so other output during a case does not disturb the
// counts.
const QString kUnclassifiedPrefix = u"[TranscriptionFailure] unclassified error"_s;

} // namespace

TEST(TranscriptionFailureDetails, wordingPicksTheFirstMatchingGroup) {
    const QString empty = transcriptionEmptyAudioLine();
    const QString convert = transcriptionConvertLine();
    const QString model = transcriptionModelLine();
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // Order matters in the first row: its text holds both "empty audio" and "audio buffer", and
    // the latter leads to the conversion line elsewhere, so the empty group must be tried first.
    // The capitals in that row and in "Model Not Ready" show that case is ignored. A text with no
    // known words, or none at all, gives no line.
    const Case cases[] = {
        {u"Decoded EMPTY audio in the audio buffer"_s, empty},
        {u"Invalid WAV header"_s, empty},
        {u"the file has no audio track"_s, empty},
        {u"Output format mismatch: 44100 Hz"_s, convert},
        {u"Resampling failed"_s, convert},
        {u"the audio converter refused"_s, convert},
        {u"Model Not Ready yet"_s, model},
        {u"model load timed out after 60 s"_s, model},
        {u"context unavailable"_s, model},
        {u"something else broke"_s, std::nullopt},
        {u""_s, std::nullopt},
        // Lines produced before come back unchanged, even inside other text.
        {empty, empty},
        {u"Error: "_s + convert, convert},
        {model, model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(transcriptionFailureDetailLine(c.text), c.expected);
    }
    // Guards the table: if neighbouring lines were equal or the first one blank, a wrong group
    // could pass unnoticed.
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_NE(empty, convert);
    EXPECT_NE(convert, model);
}

TEST(TranscriptionFailureDetails, engineErrorsDecideByTheirKind) {
    const QString empty = transcriptionEmptyAudioLine();
    const QString convert = transcriptionConvertLine();
    const QString model = transcriptionModelLine();
    // This and the next few errors are built once outside the table and captured by reference, so
    // they must stay alive until the loop has run.
    const auto gateTimeOut =
        TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation::fileTranscription, 300);
    const ParakeetIntegrityIssue issue{u"Decoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::hashMismatch, 0};
    // The load failure carries the Parakeet error as an exception pointer. The outcome is the
    // model line, the same as for that inner error handed in directly.
    const auto loadFailure = ParakeetLoadFailure(std::make_exception_ptr(ParakeetError::modelNotLoaded()), false,
                                                 u"load_failed"_s);
    const auto appleSpeech = AppleSpeechTranscriptionError::noFinalResult();
    const AppleSpeechCapabilityError capability(AppleSpeechCapabilityError::Kind::reservationLimit);
    struct Case {
        const char* name;
        // Held as a function so that the classification runs inside the loop, after the log
        // capture has begun. Calling it while the table is built would log before anyone listens.
        std::function<std::optional<QString>()> detail;
        std::optional<QString> expected;
    };
    // Kinds with a clear meaning answer at once, either with the model line or with their own user
    // text. Failures that carry free text are read by their words: "invalid audio file" gives the
    // empty line and "kernel panic" gives nothing. "audio buffer empty" gives the conversion line,
    // because the word order "empty audio" does not occur in it. Cancellations give no line,
    // whether general or from a video, and so does the generation limit.
    const Case cases[] = {
        {"cancellation", [] { return detailOf(CancelledError()); }, std::nullopt},
        {"SenseVoice not loaded", [] { return detailOf(SenseVoiceError::modelNotLoaded()); }, model},
        {"SenseVoice disabled", [] { return detailOf(SenseVoiceError::backendDisabled()); },
         SenseVoiceError::backendDisabled().userText()},
        {"SenseVoice failure with a known message",
         [] { return detailOf(SenseVoiceError::transcriptionFailed(u"invalid audio file"_s)); }, empty},
        {"SenseVoice failure with another message",
         [] { return detailOf(SenseVoiceError::transcriptionFailed(u"kernel panic"_s)); }, std::nullopt},
        {"Qwen3 runtime", [] { return detailOf(Qwen3ASR17BError::runtimeUnsupported()); },
         Qwen3ASR17BError::runtimeUnsupported().userText()},
        {"Qwen3 not downloaded", [] { return detailOf(Qwen3ASR17BError::modelNotLoaded()); },
         Qwen3ASR17BError::modelNotLoaded().userText()},
        {"Qwen3 disabled", [] { return detailOf(Qwen3ASR17BError::backendDisabled()); },
         Qwen3ASR17BError::backendDisabled().userText()},
        {"Qwen3 generation limit", [] { return detailOf(Qwen3ASR17BError::generationLimitReached()); }, std::nullopt},
        {"Qwen3 failure", [] { return detailOf(Qwen3ASR17BError::transcriptionFailed(u"audio buffer empty"_s)); },
         convert},
        {"Parakeet failure", [] { return detailOf(ParakeetError::transcriptionFailed(u"model not cached"_s)); },
         model},
        {"Parakeet repair", [] { return detailOf(ParakeetError::patchFailed(u"resampler gave up"_s)); }, convert},
        {"Parakeet integrity", [&] { return detailOf(ParakeetError::modelIntegrityRefused(issue)); }, model},
        {"Parakeet not loaded", [] { return detailOf(ParakeetError::modelNotLoaded()); }, model},
        {"Parakeet load failure", [&] { return detailOf(loadFailure); }, model},
        {"Parakeet not supported", [] { return detailOf(ParakeetError::notSupported()); },
         ParakeetError::notSupported().userText()},
        {"video cancelled", [] { return detailOf(VideoUtils::VideoError(VideoUtils::VideoError::Kind::cancelled)); },
         std::nullopt},
        {"video without sound", [] { return detailOf(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack)); },
         VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack).userText()},
        {"video damaged", [] { return detailOf(VideoUtils::VideoError::damaged(u"mp4"_s)); },
         VideoUtils::VideoError::damaged(u"mp4"_s).userText()},
        {"Virevid", [] {
             return detailOf(VirevidError::couldNotInitializeContext(VirevidModelLoadFailureReason::contextLoadFailed));
         }, model},
        {"gate time-out", [&] { return detailOf(gateTimeOut); }, transcriptionBusyLine()},
        {"system speech run", [&] { return detailOf(appleSpeech); }, appleSpeech.userText()},
        {"system speech capability", [&] { return detailOf(capability); }, capability.userText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so a line from an earlier case cannot be counted here.
        LogCapture log;
        EXPECT_EQ(c.detail(), c.expected);
        // Only the system-error path ever logs.
        EXPECT_EQ(log.countStartingWith(kUnclassifiedPrefix), 0);
    }
}

TEST(TranscriptionFailureDetails, systemErrorsDecideByDomainAndCode) {
    const QString empty = transcriptionEmptyAudioLine();
    const QString convert = transcriptionConvertLine();
    const QString model = transcriptionModelLine();
    // The rules go by this name and the code, so the hand-made errors below take the same path as
    // a real AudioDecodeError.
    const QString decoder = u"AudioDecodeError"_s;
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> detail;
        // Empty means that no line may be shown, which is a result of its own and differs from an
        // empty text.
        std::optional<QString> expected;
        // The unclassified line, when one is expected.
        std::optional<QString> logged;
    };
    // Decoder codes 2, 7 and 13 decide although the text is only "x". Codes 9, 14 and -1 leave it
    // to the words: "audio buffer lost" gives the conversion line, while "strange" gives nothing
    // and is logged. The logged line names domain and code but not the description. Among the
    // POSIX errors, those that stop a file from being read give the empty-audio line; ENOSPC comes
    // from writing and stays unclassified. A model load text is trimmed and shown, unless it holds
    // a slash as in "a/b".
    const Case cases[] = {
        {"model load with a plain text", [] { return detailOf(DomainError(u"TranscriptionModelLoad"_s, 3, u" Out of memory \n"_s)); },
         u"Out of memory"_s, std::nullopt},
        {"model load naming a path", [] { return detailOf(DomainError(u"TranscriptionModelLoad"_s, 3, u"no file at a/b"_s)); },
         model, std::nullopt},
        {"decoder 6", [&] { return detailOf(AudioDecodeError(AudioDecodeError::Code::emptyOrInvalid)); }, empty,
         std::nullopt},
        {"decoder 13", [&] { return detailOf(DomainError(decoder, 13, u"x"_s)); }, empty, std::nullopt},
        {"decoder 2", [&] { return detailOf(DomainError(decoder, 2, u"x"_s)); }, convert, std::nullopt},
        {"decoder 7", [&] { return detailOf(DomainError(decoder, 7, u"x"_s)); }, convert, std::nullopt},
        {"decoder 8 keeps its own text", [] { return detailOf(AudioDecodeError::tooLong(std::nullopt)); },
         AudioDecodeError::tooLong(std::nullopt).userText(), std::nullopt},
        {"decoder 9 unreadable", [&] { return detailOf(DomainError(decoder, 9, u"strange"_s)); }, std::nullopt,
         u"[TranscriptionFailure] unclassified error domain=AudioDecodeError code=9 \u2014 no detail line"_s},
        {"decoder 14 read by its words", [&] { return detailOf(DomainError(decoder, 14, u"audio buffer lost"_s)); },
         convert, std::nullopt},
        {"decoder -1", [&] { return detailOf(DomainError(decoder, -1, u"odd"_s)); }, std::nullopt,
         u"[TranscriptionFailure] unclassified error domain=AudioDecodeError code=-1 \u2014 no detail line"_s},
        {"wav", [] { return detailOf(DomainError(u"WAVDecodeError"_s, 1, u"x"_s)); }, empty, std::nullopt},
        {"resample", [] { return detailOf(DomainError(u"ResampleError"_s, 1, u"x"_s)); }, convert, std::nullopt},
        {"file gone", [] { return detailOf(PosixError(ENOENT, u"open", u"/tmp/a.wav"_s)); }, empty, std::nullopt},
        {"file not ours", [] { return detailOf(PosixError(EACCES, u"open", u"/tmp/a.wav"_s)); }, empty,
         std::nullopt},
        {"file refused", [] { return detailOf(PosixError(EPERM, u"open", u"/tmp/a.wav"_s)); }, empty, std::nullopt},
        {"file unreadable", [] { return detailOf(PosixError(EIO, u"read", u"/tmp/a.wav"_s)); }, empty, std::nullopt},
        {"a folder", [] { return detailOf(PosixError(EISDIR, u"read", u"/tmp/a"_s)); }, empty, std::nullopt},
        {"disk full is no file-read failure", [] { return detailOf(PosixError(ENOSPC, u"write", u"/tmp/a"_s)); },
         std::nullopt,
         u"[TranscriptionFailure] unclassified error domain=posix code=%1 \u2014 no detail line"_s.arg(ENOSPC)},
        {"media libraries", [] { return detailOf(MediaError(MediaError::Kind::read, u"Invalid data"_s)); }, empty,
         std::nullopt},
        {"plain exception read by its words", [] { return detailOf(std::runtime_error("model not available")); },
         model, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.detail(), c.expected);
        if (c.logged) {
            // Comparing whole lists demands exactly one such line with exactly this text; a second
            // copy would fail as well.
            EXPECT_EQ(log.lines().filter(kUnclassifiedPrefix), QStringList{*c.logged});
        } else {
            // A case that found its line, or needed none, must not be reported as unclassified.
            EXPECT_EQ(log.countStartingWith(kUnclassifiedPrefix), 0);
        }
    }
}

TEST(TranscriptionFailureDetails, heldErrorsAreReadLikeTheirValues) {
    // The error arrives inside an exception pointer here and must be read as the type it was
    // thrown as, not as a bare std::exception, or the SenseVoice kind would be lost.
    EXPECT_EQ(failureDetailForError(std::make_exception_ptr(SenseVoiceError::modelNotLoaded())),
              transcriptionModelLine());
    EXPECT_EQ(failureDetailForError(std::make_exception_ptr(CancelledError())), std::nullopt);
    // A null pointer holds no error at all and also gives no detail.
    EXPECT_EQ(failureDetailForError(std::exception_ptr()), std::nullopt);
}

// The load error text is shown only when it is short and reveals no place
// and no user; otherwise the model line stands in.
TEST(TranscriptionFailureDetails, modelLoadLineShowsOnlySafeTexts) {
    const QString model = transcriptionModelLine();
    // "e" with a combining accent: one user-perceived character, two units.
    const QString accented = u"e\u0301"_s;
    // The home folder and the login name come from the machine running the test, so the two cases
    // made from them can differ from one machine to the next.
    const QString home = QDir::homePath();
    const QString login = loginName();
    struct Case {
        const char* name;
        std::optional<QString> text;
        QString expected;
    };
    // A vector and not an array, since up to two cases are added below. The limit is 300
    // user-perceived characters, counted after trimming. The accented text of 300 characters has
    // 600 UTF-16 units and is still shown whole, while 301 characters give the model line. In the
    // row with spaces, 303 units shrink to 300 and pass. A slash or a tilde is enough to withhold
    // a text.
    std::vector<Case> cases = {
        {"none", std::nullopt, model},
        {"empty", u""_s, model},
        {"blank", u" \n\t"_s, model},
        {"trimmed", u"\n  Not enough memory  \n"_s, u"Not enough memory"_s},
        {"300 characters", repeated(accented, 300), repeated(accented, 300)},
        {"301 characters", repeated(accented, 301), model},
        {"300 after trimming", u"  "_s + QString(300, u'x') + u"\n"_s, QString(300, u'x')},
        {"a path", u"cannot open models/ggml-small.bin"_s, model},
        {"a tilde", u"look in ~ for it"_s, model},
    };
    // An empty home or a bare "/" names no user's folder, so the case would say nothing about one.
    if (!home.isEmpty() && home != u"/")
        cases.push_back({"the home folder", u"missing in "_s + home, model});
    // Empty when the account lookup found nothing. Names of one or two characters are not tried,
    // as so short a name can also turn up inside ordinary words.
    if (login.size() >= 3)
        cases.push_back({"the login name", u"the files of "_s + login + u" are gone"_s, model});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is a plain text here and not an optional: a failed model load always has
        // something to show.
        EXPECT_EQ(modelLoadErrorDetailLine(c.text), c.expected);
    }
}
