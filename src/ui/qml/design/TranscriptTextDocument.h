#pragma once

#include "ui/design/PlaybackBand.h"
#include "ui/design/PlaybackRangeFeed.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Fills the document of a read-only TextEdit with a transcript: always as
// plain text, so nothing in a transcript is ever read as markup; with the
// line gap between its lines, its search marks, and the playing range marked
// for the band. A change of the band or the marks repaints only the stretch
// of the document it touches, keeping the marks and band inside it.
// The links are held here and found by position, not set on the text: a
// format of their own on every line would split a paragraph of timed lines
// into a hundred runs, each shaped apart, and make every layout of it about
// 40 % slower.
// Declared inside the TextEdit and handed its textDocument once the TextEdit
// has completed, so that it fills the document once, at the TextEdit's width.
// GUI thread.
class TranscriptTextDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The playing range in user-perceived characters, [playbackStart,
    // playbackEnd); an empty range marks nothing.
    Q_PROPERTY(int playbackStart READ playbackStart WRITE setPlaybackStart NOTIFY playbackRangeChanged)
    Q_PROPERTY(int playbackEnd READ playbackEnd WRITE setPlaybackEnd NOTIFY playbackRangeChanged)
    // Both ends as one value, {start, end}: a band that moves lays the text
    // out once, where setting its two ends one after the other lays it out
    // twice. Anything else marks nothing.
    Q_PROPERTY(QVariantMap playbackRange READ playbackRange WRITE setPlaybackRange NOTIFY playbackRangeChanged)
    // A PlaybackRangeFeed whose range is the playing range while it is set,
    // in place of the three above: a band that moves in C++ reaches the
    // document without a new value through QML at every move.
    Q_PROPERTY(QObject* playbackRangeFeed READ playbackRangeFeed WRITE setPlaybackRangeFeed NOTIFY
                   playbackRangeFeedChanged)
    Q_PROPERTY(double lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
    // The TextEdit's colour: the playing words keep it in the light look.
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    // Links over the text: a list of {start, end, address}, in user-perceived
    // characters, clamped to the text; ranges with nothing left are left out.
    Q_PROPERTY(QVariantList links READ links WRITE setLinks NOTIFY linksChanged)
    // Search marks over the text: a list of {start, end} in user-perceived
    // characters, clamped to the text as the links are, each painted as the
    // search mark of the current appearance.
    Q_PROPERTY(QVariantList searchMarks READ searchMarks WRITE setSearchMarks NOTIFY searchMarksChanged)
    // The selected match among them, in the same form, painted in a shade of
    // its own: `currentSearchMarkColor`, or the ordinary mark while that is
    // unset (invalid or fully transparent).
    Q_PROPERTY(QVariantList currentSearchMarks READ currentSearchMarks WRITE setCurrentSearchMarks NOTIFY
                   searchMarksChanged)
    Q_PROPERTY(QColor currentSearchMarkColor READ currentSearchMarkColor WRITE setCurrentSearchMarkColor NOTIFY
                   searchMarksChanged)
    // The colour of the matched characters, over the band's colour too; unset
    // (as above), they keep the colour they have.
    Q_PROPERTY(QColor searchMarkTextColor READ searchMarkTextColor WRITE setSearchMarkTextColor NOTIFY
                   searchMarksChanged)
public:
    explicit TranscriptTextDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QString text() const { return m_text; }
    void setText(const QString& text);
    int playbackStart() const { return m_playbackStart; }
    void setPlaybackStart(int start);
    int playbackEnd() const { return m_playbackEnd; }
    void setPlaybackEnd(int end);
    QVariantMap playbackRange() const;
    void setPlaybackRange(const QVariantMap& range);
    void setPlaybackRange(int start, int end);
    QObject* playbackRangeFeed() const { return m_rangeFeed; }
    void setPlaybackRangeFeed(QObject* feed);
    double lineGap() const { return m_lineGap; }
    void setLineGap(double gap);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    QVariantList links() const { return m_linkList; }
    void setLinks(const QVariantList& links);
    QVariantList searchMarks() const { return m_markList; }
    void setSearchMarks(const QVariantList& marks);
    QVariantList currentSearchMarks() const { return m_currentMarkList; }
    void setCurrentSearchMarks(const QVariantList& marks);
    QColor currentSearchMarkColor() const { return m_currentMarkColor; }
    void setCurrentSearchMarkColor(const QColor& color);
    QColor searchMarkTextColor() const { return m_markTextColor; }
    void setSearchMarkTextColor(const QColor& color);

    // The address of the link over the character at a document position;
    // empty where there is none.
    QString linkAtPosition(int position) const;
    // The address of the link under a point of the document's own
    // coordinates (the TextEdit's, less its padding): only a point on a
    // character of a link has one, as with links of the text itself.
    Q_INVOKABLE QString linkAt(const QPointF& point) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void textChanged();
    void playbackRangeChanged();
    void playbackRangeFeedChanged();
    void lineGapChanged();
    void textColorChanged();
    void darkChanged();
    void linksChanged();
    void searchMarksChanged();

private:
    // What a repaint must bring up to date besides the text's own formats.
    enum class Changed { band, marks, bandAndMarks };

    QTextDocument* document() const;
    std::optional<CodeUnitRange> documentRange(const QVariant& range) const;
    std::optional<CodeUnitRange> bandRange() const;
    void applyPlaybackRange(int start, int end);
    void placeLinks();
    void placeMarks();
    void rebuild();
    void applyLineGap();
    void repaint(Changed changed);
    void paint(QTextDocument& document, CodeUnitRange span);

    struct Link {
        CodeUnitRange range;
        QString address;
    };

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_text;
    // The document positions of the text's character boundaries: its code
    // units, less one for each "\r\n" before them, which the document holds
    // as one block separator.
    QList<qsizetype> m_boundaries{0};
    int m_playbackStart = 0;
    int m_playbackEnd = 0;
    // What the bindings gave, which holds again once no feed is set.
    int m_boundStart = 0;
    int m_boundEnd = 0;
    QPointer<PlaybackRangeFeed> m_rangeFeed;
    double m_lineGap = 0;
    QColor m_textColor{Qt::black};
    bool m_dark = false;
    bool m_complete = false;
    QVariantList m_linkList;
    QList<Link> m_links;
    QVariantList m_markList;
    QList<CodeUnitRange> m_marks;
    QVariantList m_currentMarkList;
    QList<CodeUnitRange> m_currentMarks;
    QColor m_currentMarkColor;
    QColor m_markTextColor;
    // The band and the marks as the document carries them now.
    std::optional<CodeUnitRange> m_paintedBand;
    QList<CodeUnitRange> m_paintedMarks;
    QList<CodeUnitRange> m_paintedCurrentMarks;
};
