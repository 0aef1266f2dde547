// A plain paragraph of the detail page as it is drawn: 50 timed segments of
// about ten words, a search that matches several of them and the playing
// band over two. Each change (the band moving on to the next segment, or the
// search text changing) composes the paragraph's text, links, marks and band
// and hands them to the design kit's transcript document inside a TextEdit
// 640 pixels wide, which lays the paragraph out. Beside it, in the same run,
// the same composed text set as plain text into a TextEdit of the same width
// and font, and laid out.
//
// Goals, on the medians: a change at most 3 ms, and at most 1.5 times the
// plain text's layout. The exit status says whether every goal was met.
//
// Usage: segment_text_bench
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ui/detail/TranscriptSegmentText.h"
#include "ui/design/PlaybackBand.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"
#include "ui/qml/design/TranscriptTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSegments = 50;
constexpr double kChangeGoalMs = 3;
constexpr double kPlainRatioGoal = 1.5;
constexpr double kWidth = 640;
// Each band move and each search change is measured this often; every round
// walks the band through the whole paragraph once.
const int kRounds = bench::rounds(20);

// Sentences of a meeting, about ten words each; "budget" and "release" come
// back in several of them.
const QStringList kSentences{
    u"We went through the budget for the next quarter together."_s,
    u"Anna asked whether the release notes were ready for review."_s,
    u"The figures from last month look better than we feared."_s,
    u"Let's move the release date by one week, not two."_s,
    u"Can someone share the tracker so everyone sees the open items?"_s,
    u"The support team wants the German texts checked once more."_s,
    u"I think the budget covers the extra testing we discussed."_s,
    u"Marco will send the slides after the meeting this afternoon."_s,
    u"Customers in Berlin asked about shipping times before Christmas."_s,
    u"That's a fair point, and we should write it down."_s,
};

TranscriptParagraph meetingParagraph() {
    QList<TimedParagraphLine> lines;
    double at = 12.5;
    for (int i = 0; i < kSegments; ++i) {
        const QString& text = kSentences[(i * 7) % kSentences.size()];
        const double seconds = 3.2 + (i % 4) * 0.4;
        lines.append({text, at, at + seconds});
        at += seconds + 0.35;
    }
    return assembleTranscriptParagraph(0, lines, std::nullopt, lines.front().startTime);
}

// The page's playing range over the segments `first` and `first + 1`.
CharacterRange playingRange(const TranscriptParagraph& paragraph, qsizetype first) {
    const auto& segments = paragraph.originalSegments;
    return {segments.at(first).rangeInParagraph.start, segments.at(first + 1).rangeInParagraph.end};
}

// What the view takes from the page: the composed text and its ranges as
// QML lists.
struct ViewInput {
    QString text;
    QVariantList links;
    QVariantList marks;
    int bandStart = 0;
    int bandEnd = 0;
};

ViewInput viewInput(const ComposedSegmentText& composed, std::optional<CharacterRange> band) {
    ViewInput input;
    input.text = composed.text;
    input.links.reserve(composed.links.size());
    for (const ComposedSegmentText::Link& link : composed.links)
        input.links.append(QVariantMap{{u"start"_s, int(link.range.start)},
                                       {u"end"_s, int(link.range.end)},
                                       {u"address"_s, link.address}});
    input.marks.reserve(composed.searchMarks.size());
    for (const CharacterRange& mark : composed.searchMarks)
        input.marks.append(QVariantMap{{u"start"_s, int(mark.start)}, {u"end"_s, int(mark.end)}});
    if (band) {
        input.bandStart = int(band->start);
        input.bandEnd = int(band->end);
    }
    return input;
}

// A read-only plain TextEdit as the transcript view is, without a window.
std::unique_ptr<QQuickItem> makeTextEdit(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "TextEdit { readOnly: true; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap }\n",
                      QUrl(u"qrc:/segment_text_bench/Edit.qml"_s));
    std::unique_ptr<QQuickItem> edit(qobject_cast<QQuickItem*>(component.create()));
    if (!edit) {
        std::fprintf(stderr, "segment_text_bench: %s\n", qPrintable(component.errorString()));
        return edit;
    }
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(16);
    edit->setProperty("font", font);
    edit->setWidth(kWidth);
    return edit;
}

QTextDocument* documentOf(QQuickItem& edit) {
    return edit.property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

// The runs of the document with a search mark behind them, and whether any
// of it plays.
struct Painted {
    qsizetype marks = 0;
    bool band = false;
};

Painted paintedIn(const QTextDocument& document) {
    Painted painted;
    bool inMark = false;
    for (auto fragment = document.firstBlock().begin(); !fragment.atEnd(); ++fragment) {
        const QTextCharFormat format = fragment.fragment().charFormat();
        const bool marked = format.hasProperty(QTextFormat::BackgroundBrush);
        painted.marks += marked && !inMark ? 1 : 0;
        inMark = marked;
        painted.band = painted.band || PlaybackBandAttribute::isSet(format);
    }
    return painted;
}

double laidOutHeight(QTextDocument& document) {
    return document.documentLayout()->documentSize().height();
}

double millisecondsOf(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return *std::max_element(values.cbegin(), values.cend());
}

struct Figures {
    std::vector<double> change;
    // The composition's part of each change.
    std::vector<double> compose;
    std::vector<double> plain;
};

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    const std::unique_ptr<QQuickItem> shown = makeTextEdit(engine);
    const std::unique_ptr<QQuickItem> plainEdit = makeTextEdit(engine);
    if (!shown || !plainEdit)
        return 1;
    TranscriptTextDocument transcript;
    transcript.classBegin();
    transcript.setTextDocument(shown->property("textDocument").value<QQuickTextDocument*>());
    transcript.setLineGap(7);
    transcript.setTextColor(QColor(0x1d, 0x1d, 0x1f));
    transcript.componentComplete();
    QTextDocument& shownDocument = *documentOf(*shown);
    QTextDocument& plainDocument = *documentOf(*plainEdit);

    const TranscriptParagraph paragraph = meetingParagraph();
    const QStringList queries{u"budget"_s, u"release notes"_s, u"team"_s, u"Berlin"_s};
    QString query = queries.front();
    qsizetype playing = 0;
    double shownHeight = 0;
    double plainHeight = 0;
    qsizetype marks = 0;
    qsizetype links = 0;

    // One change as the page makes it, then the same text laid out plain.
    const auto measure = [&](Figures& figures) {
        QElapsedTimer timer;
        timer.start();
        const ComposedSegmentText composed = composeSegmentText(paragraph, query);
        const std::optional<CharacterRange> band =
            segmentTextBand(paragraph, composed.segmentSpans, true, playingRange(paragraph, playing));
        figures.compose.push_back(millisecondsOf(timer));
        const ViewInput input = viewInput(composed, band);
        transcript.setText(input.text);
        transcript.setLinks(input.links);
        transcript.setSearchMarks(input.marks);
        transcript.setPlaybackRange(input.bandStart, input.bandEnd);
        shownHeight = laidOutHeight(shownDocument);
        figures.change.push_back(millisecondsOf(timer));
        marks = composed.searchMarks.size();
        links = composed.links.size();

        timer.restart();
        plainDocument.setPlainText(input.text);
        plainHeight = laidOutHeight(plainDocument);
        figures.plain.push_back(millisecondsOf(timer));
    };

    Figures bandMoves;
    Figures searches;
    Figures unused;
    // The first fill of both, not counted: the page's first draw.
    measure(unused);
    // The band walks through the paragraph, then the search changes while
    // it plays on the last segments.
    for (int round = 0; round < kRounds; ++round) {
        for (qsizetype next = 0; next + 1 < paragraph.originalSegments.size(); ++next) {
            playing = next;
            // The jump back to the start is no move to the next segment.
            measure(next == 0 ? unused : bandMoves);
        }
        for (const QString& next : queries) {
            query = next;
            measure(searches);
        }
    }

    std::printf("paragraph: %lld segments, %lld characters, laid out %.0f px high at %.0f px (plain %.0f px); "
                "%lld links, %lld marks for \"%s\"\n",
                static_cast<long long>(paragraph.originalSegments.size()),
                static_cast<long long>(paragraph.text.size()), shownHeight, kWidth, plainHeight,
                static_cast<long long>(links), static_cast<long long>(marks), qPrintable(query));
    bool met = true;
    const auto report = [&](const char* what, const Figures& figures) {
        const double change = median(figures.change);
        const double plain = median(figures.plain);
        const double ratio = change / plain;
        std::printf("%s: median %.3f ms (composing %.3f ms), worst %.3f ms of %zu; plain text laid out: median "
                    "%.3f ms\n",
                    what, change, median(figures.compose), worst(figures.change), figures.change.size(), plain);
        const bool fast = bench::reportGoal({std::string(what) + ", median", kChangeGoalMs, "ms"}, change);
        const bool close =
            bench::reportGoal({std::string(what) + " / the plain text laid out, medians", kPlainRatioGoal, "x"}, ratio);
        met = met && fast && close;
    };
    report("band moves to the next segment", bandMoves);
    report("search text changes", searches);
    // Both laid out whole, in the same lines: the line gap makes the
    // marked paragraph higher, never differently broken. And the last
    // change painted what it composed.
    const int shownLines = shownDocument.firstBlock().layout()->lineCount();
    const int plainLines = plainDocument.firstBlock().layout()->lineCount();
    const Painted painted = paintedIn(shownDocument);
    const bool sameLayout = shownLines > 1 && shownLines == plainLines && shownHeight > plainHeight;
    const bool paintedAll = painted.marks == marks && painted.band;
    std::printf("the marked paragraph breaks into the plain one's %d lines: %s; it shows %lld marks and the band: "
                "%s\n",
                plainLines, sameLayout ? "PASS" : "FAIL", static_cast<long long>(painted.marks),
                paintedAll ? "PASS" : "FAIL");
    return sameLayout && paintedAll && bench::timedGoalHolds(met) ? 0 : 1;
}
