#pragma once

#include "export/SubtitleExportDocument.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

class TranslationSession;

// The export run that asked for a translation, as the translator sees it:
// whether it was cancelled, and where its progress goes. The run derives
// from it; the translator holds it weakly and treats a run that is gone as
// cancelled. GUI thread.
class SubtitleCueTranslationRun : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isCancelled() const = 0;
    // The run's phase becomes "translating", `done` of `total` cues.
    virtual void setTranslatingPhase(int done, int total) = 0;
};

// The cues of a subtitle document translated with one session of the
// translation service. Consecutive cues of one sentence and speaker are
// translated as one text and the translation is cut back over them in
// proportion to their lengths, preferably after punctuation and never
// inside a number; a group that cannot be cut sensibly is translated again
// cue by cue. GUI thread: every step runs there between the batches.
struct AppleSubtitleCueTranslator {
    // Shared so that a run dropping its session while a batch is out does not
    // destroy the session under the batch.
    std::shared_ptr<TranslationSession> session;

    // Consecutive cues [start, end), one to six of them.
    struct CueGroup {
        int start = 0;
        int end = 0;
        bool operator==(const CueGroup&) const = default;
    };

    enum class CutMode { word, character };

    // The translated document. Throws SubtitleTranslationExportError
    // (nothingToTranslate without cues; cancelled when the run is gone or
    // cancelled, or `stop` was requested, before a batch or after its
    // answer; incompleteResult), or the session's error unchanged. Batches of
    // `batchSize` (at least 1) request texts; the run's phase follows every
    // batch. The translator may be destroyed once this returns its task.
    QCoro::Task<SubtitleExportDocument> translate(SubtitleExportDocument::Style style,
                                                  QList<SubtitleExportDocument::Cue> cues, bool hadSourcePieces,
                                                  int batchSize, QPointer<SubtitleCueTranslationRun> run,
                                                  std::stop_token stop = {}) const;

    // One request to the session: the translations in the order of the texts,
    // matched by client identifier ("0", "1", ...). Throws incompleteResult
    // when a position has no answer, or the session's error.
    QCoro::Task<QStringList> translateTexts(QStringList texts) const;

    // The cues' source texts joined by blanks until at least 400 characters:
    // what the run detects the source language from.
    static QString languageSample(const QList<SubtitleExportDocument::Cue>& cues);

    // The steps.
    static QList<CueGroup> cueGroups(const QList<SubtitleExportDocument::Cue>& cues);
    static bool hasInnerSentenceEnd(QStringView text);
    static bool endsSentence(QStringView text);
    // One piece per weight, or none when the text cannot be cut sensibly.
    static std::optional<QStringList> splitTranslation(const QString& text, const QList<int>& weights);
    // Candidates are character positions (grapheme clusters) at which a
    // piece may start, filtered and ascending.
    static QList<int> japaneseCutCandidates(const QList<QStringView>& characters);
    static QList<int> cutCandidates(QStringView text, const QList<QStringView>& characters, CutMode mode);
    static QList<int> filterCutCandidates(const QList<int>& candidates, const QList<QStringView>& characters);
    static bool splitsNumber(const QList<QStringView>& characters, int position);
};
