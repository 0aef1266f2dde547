#pragma once

#include "ui/detail/DetailParagraphEditor.h"
#include "ui/detail/DetailParagraphs.h"
#include "ui/detail/paragraphs/TimedSegments.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Message;
class VirevidState;

// The paragraphs a note's page shows, loaded from the note's timed lines in
// two stages so that a long transcript shows its first paragraphs at once:
// the whole paragraphs of the first fifty segments, then the rest on a later
// turn. A note without
// timed lines has them made (and kept on the note); meeting speaker lines
// make one paragraph per clock time; without any timing the whole text is
// one paragraph.
//
// Every rebuild carries a fresh generation and the text it started from;
// a result is applied only while both are still current, so a late result
// never replaces the list nor lands on a changed text. While an edit waits
// for fresh paragraphs, a text change costs one more rebuild, and a second
// one gives the waiting edit up. The rebuilds run as tasks on the GUI
// thread, each holding only a guarded pointer to the list; none is kept or
// cancelled. GUI thread.
class DetailParagraphList final : public QObject, public DetailParagraphs {
    Q_OBJECT
public:
    using TimestampRecovery = std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<Message>)>;

    struct Services {
        VirevidState& state;
        // Timed lines made for a note that has none; the dispatch's when
        // empty.
        TimestampRecovery recoverTimestamps;
        // The page's audio duration in seconds, 0 while not known.
        std::function<double()> audioDuration;
        // What the paragraph editor needs of the page.
        DetailParagraphEditor::Page editing;
    };

    // How many segments the first stage locates at a time; it shows those
    // that make whole paragraphs.
    static constexpr qsizetype kFirstStageSegments = 50;

    DetailParagraphList(Services services, std::shared_ptr<Message> note, QObject* parent = nullptr);
    ~DetailParagraphList() override;

    // DetailParagraphs.
    void rebuildParagraphs() override { rebuildParagraphs(false); }
    bool isEditingParagraph() const override { return m_editor->isOpen(); }
    void commitParagraphEdit(EditCommitOccasion occasion) override { m_editor->commitParagraphEdit(occasion); }
    QList<TranscriptParagraph> transcriptParagraphs() const override { return m_paragraphs; }
    DetailParagraphEditor* paragraphEditor() override { return m_editor.get(); }

    // Starts a rebuild on a later turn and returns at once; every rebuild
    // still running is overtaken.
    void rebuildParagraphs(bool isRetry);
    // Whether a rebuild's result may still be applied: its generation is
    // the latest and the note still has the text it started from. A text
    // change while an edit waits starts one retry; a retry overtaken by a
    // text change gives the waiting edit up.
    bool isParagraphRebuildCurrent(const QUuid& generation, const QString& text, bool isRetry);

    const QList<TranscriptParagraph>& paragraphs() const { return m_paragraphs; }
    // The (start, end) seconds of every segment of every paragraph, in order.
    const QList<std::pair<double, double>>& flattenedSegments() const { return m_flattenedSegments; }
    const QUuid& paragraphRebuildGeneration() const { return m_generation; }
    // The note text the current paragraphs' ranges belong to.
    const std::optional<QString>& paragraphRangesText() const { return m_rangesText; }

    // The waiting edit's state, which the paragraph editor sets.
    bool paragraphsStale() const { return m_paragraphsStale; }
    void setParagraphsStale(bool stale) { m_paragraphsStale = stale; }
    const std::optional<int>& pendingEditParagraphId() const { return m_pendingEditParagraphId; }
    void setPendingEditParagraphId(std::optional<int> id) { m_pendingEditParagraphId = id; }

    // Shows a stored edit's text in its paragraph at once, without timings
    // or range (the first paragraph of that id; none when no paragraph has
    // it). The rebuild that follows brings them.
    void showEditedParagraph(int paragraphId, const QString& text);

    // Run after every applied list: opens the editor that waits for fresh
    // paragraphs (the editor's own step unless a test replaces it).
    // `isComplete` is false while a second stage is to come.
    std::function<void(bool isComplete)> openPendingParagraphEdit;
    // Run after every change of the paragraphs, once the segments are
    // flattened: what else the page derives from them.
    std::function<void()> refreshDerivedState;

Q_SIGNALS:
    // The list was replaced as a whole.
    void paragraphsReplaced();
    // The paragraph of that id shows an edited text.
    void paragraphEdited(int paragraphId);
    // `count` paragraphs were added at the end, from index `first` on.
    void paragraphsAppended(int first, int count);

private:
    struct Rebuild {
        QUuid generation;
        QString text;
        std::optional<QString> timestampedText;
        bool isRetry = false;
    };

    static QCoro::Task<void> runRebuild(QPointer<DetailParagraphList> self, Rebuild rebuild);
    void writeBack(const Rebuild& rebuild, const QString& timestampedText);
    void loadSegments(const Rebuild& rebuild, const QList<TimedSegment>& segments);
    // `carried` are the lines the first stage located but did not show.
    void loadRemainingSegments(const Rebuild& rebuild, QList<LocatedTimedLine> carried,
                               const QList<TimedSegment>& segments, qsizetype cursor, int firstParagraphId);
    bool applyList(const Rebuild& rebuild, QList<TranscriptParagraph> paragraphs, bool isComplete);
    void applyWholeText(const Rebuild& rebuild);
    void refresh();

    Services m_services;
    std::shared_ptr<Message> m_note;
    QList<TranscriptParagraph> m_paragraphs;
    QList<std::pair<double, double>> m_flattenedSegments;
    QUuid m_generation = QUuid::createUuid();
    std::optional<QString> m_rangesText;
    bool m_paragraphsStale = false;
    std::optional<int> m_pendingEditParagraphId;
    std::unique_ptr<DetailParagraphEditor> m_editor;
};
