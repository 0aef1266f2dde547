#include "ui/aichat/MarkdownLinkOpener.h"
#include "ui/aichat/SimpleMarkdownText.h"
#include "ui/qml/aichat/SimpleMarkdownTextDocument.h"

#include "fakes/platform/FakeDesktopOpener.h"
#include "support/PrintTo.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QFontInfo>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QTextDocument* markdownDocumentOf(QQuickItem* edit) {
    return edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

// The character format at a position of the document's text.
QTextCharFormat markdownFormatAt(QTextDocument* document, int position) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (position >= fragment.position() && position < fragment.position() + fragment.length())
                return fragment.charFormat();
        }
    }
    ADD_FAILURE() << "no character at " << position;
    return {};
}

// A format's size in the design's points, which the view lays out as pixels.
int markdownPixelSize(const QTextCharFormat& format) {
    return format.intProperty(QTextFormat::FontPixelSize);
}

// The middle of a character of the TextEdit, in the window.
QPoint markdownCharacterPoint(QQuickItem* edit, int position) {
    QRectF rect;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    QRectF next;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, next), Q_ARG(int, position + 1));
    const QPointF middle((rect.left() + next.left()) / 2, rect.center().y());
    return edit->mapToScene(middle).toPoint();
}

// Checks that two documents hold the same blocks, characters and formats.
void expectSameMarkdownDocument(const QTextDocument& grown, const QTextDocument& fresh) {
    ASSERT_EQ(grown.blockCount(), fresh.blockCount());
    QTextBlock g = grown.begin();
    for (QTextBlock f = fresh.begin(); f.isValid(); f = f.next(), g = g.next()) {
        SCOPED_TRACE(f.text().toStdString());
        EXPECT_EQ(g.text(), f.text());
        EXPECT_TRUE(g.blockFormat() == f.blockFormat());
        EXPECT_TRUE(g.charFormat() == f.charFormat());
        auto gi = g.begin();
        for (auto fi = f.begin(); !fi.atEnd(); ++fi, ++gi) {
            ASSERT_FALSE(gi.atEnd());
            EXPECT_EQ(gi.fragment().position(), fi.fragment().position());
            EXPECT_EQ(gi.fragment().text(), fi.fragment().text());
            EXPECT_TRUE(gi.fragment().charFormat() == fi.fragment().charFormat());
        }
        EXPECT_TRUE(gi.atEnd());
    }
}

// Lays each text in turn into one document and checks it against a
// document laid out from nothing; returns the kept lengths. `sizes` gives
// each step's base size where it is not 13.
std::vector<int> growMarkdownDocument(const QStringList& texts, const std::vector<double>& sizes = {}) {
    QTextDocument grown;
    SimpleMarkdownRendering shown;
    std::vector<int> kept;
    MarkdownInlineCache cache;
    for (qsizetype step = 0; step < texts.size(); ++step) {
        const QString& text = texts.at(step);
        SCOPED_TRACE(text.toStdString());
        const double size = size_t(step) < sizes.size() ? sizes[size_t(step)] : 13;
        const SimpleMarkdownRendering next = SimpleMarkdownText::render(text, size);
        // Readings kept from the texts before change nothing.
        EXPECT_EQ(SimpleMarkdownText::render(text, size, cache), next);
        kept.push_back(SimpleMarkdownTextDocument::layOut(&grown, shown, next, Qt::blue));
        QTextDocument fresh;
        SimpleMarkdownTextDocument::layOut(&fresh, {}, next, Qt::blue);
        EXPECT_EQ(grown.toPlainText(), next.text);
        expectSameMarkdownDocument(grown, fresh);
        shown = next;
    }
    return kept;
}

class SimpleMarkdownTextView : public ::testing::Test {
protected:
    void load(const QString& markdown, double pointSize = 13) {
        window.loadUi(u"aichat/SimpleMarkdownText.qml"_s,
                      {{u"markdown"_s, markdown},
                       {u"fontPointSize"_s, pointSize},
                       {u"linkOpener"_s, QVariant::fromValue(&opener)}},
                      QSize(480, 400));
        edit = window.item(u"simpleMarkdownText"_s);
        ASSERT_NE(edit, nullptr);
    }

    FakeDesktopOpener desktop;
    MarkdownLinkOpener opener{desktop};
    QuickViewHarness window;
    QQuickItem* edit = nullptr;
};

} // namespace

// The rendered characters lie in the document with their runs' formats;
// the user can select across blocks but not edit, and the view is as tall
// as its text.
TEST_F(SimpleMarkdownTextView, laysTheRunsIntoAReadOnlySelectableDocument) {
    const QString markdown = u"# Title\n\nSome *italic*, **bold** and `code`.\n\n- one\n  - two\n\n```\nlet x = 1\n```"_s;
    load(markdown, 10);
    const SimpleMarkdownRendering rendering = SimpleMarkdownText::render(markdown, 10);
    QTextDocument* document = markdownDocumentOf(edit);
    EXPECT_EQ(document->toPlainText(), rendering.text);
    EXPECT_TRUE(edit->property("readOnly").toBool());
    EXPECT_TRUE(edit->property("selectByMouse").toBool());

    for (const SimpleMarkdownRun& run : rendering.runs) {
        SCOPED_TRACE(rendering.text.sliced(run.start, run.length).toStdString());
        // Line feeds part the document's blocks and carry no format.
        int at = run.start;
        while (at < run.start + run.length && rendering.text.at(at) == u'\n')
            ++at;
        if (at == run.start + run.length)
            continue;
        const QTextCharFormat format = markdownFormatAt(document, at);
        EXPECT_EQ(markdownPixelSize(format), run.pointSize);
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
        EXPECT_EQ(format.fontWeight(), run.weight);
        EXPECT_EQ(format.fontItalic(), run.italic);
        EXPECT_EQ(format.fontFixedPitch(), run.monospace);
    }
    const int title = int(rendering.text.indexOf(u"Title"_s));
    EXPECT_EQ(markdownPixelSize(markdownFormatAt(document, title)), 19);
    EXPECT_EQ(markdownPixelSize(markdownFormatAt(document, int(rendering.text.indexOf(u"let x"_s)))), 12);

    QMetaObject::invokeMethod(edit, "selectAll");
    EXPECT_EQ(edit->property("selectedText").toString(), rendering.text);
    // Typing into it changes nothing.
    edit->forceActiveFocus();
    for (const char key : {'t', 'y', 'p'})
        QTest::keyClick(window.view.get(), key);
    QTest::keyClick(window.view.get(), Qt::Key_Backspace);
    EXPECT_EQ(document->toPlainText(), rendering.text);

    QQuickItem* root = window.root();
    EXPECT_GE(root->implicitHeight(), edit->property("contentHeight").toReal());
    const qreal tall = root->implicitHeight();
    window.setRootProperty("width", 80);
    EXPECT_GT(root->implicitHeight(), tall);
}

// A new reply replaces the old one whole, and a new size reaches the
// paragraphs but not the headings.
TEST_F(SimpleMarkdownTextView, followsTheMarkdownAndTheViewsSize) {
    load(u"## Head\n\nfirst"_s, 13);
    window.setRootProperty("markdown", u"## Head\n\nsecond *reply*"_s);
    QTextDocument* document = markdownDocumentOf(edit);
    EXPECT_EQ(document->toPlainText(), u"Head\n\nsecond reply"_s);
    window.setRootProperty("fontPointSize", 16);
    EXPECT_EQ(markdownPixelSize(markdownFormatAt(document, 0)), 17);
    EXPECT_EQ(markdownPixelSize(markdownFormatAt(document, int(document->toPlainText().indexOf(u"second"_s)))), 16);
}

// A reply that grows or changes, piece by piece, ends up laid out exactly
// as one laid out whole, also where a piece closes what an earlier one
// opened.
TEST(SimpleMarkdownTextDocumentUpdate, growsIntoWhatAWholeLayoutGives) {
    const std::vector<std::pair<const char*, QStringList>> cases{
        {"emphasis closed later", {u"Some *ita"_s, u"Some *italic* and **bo"_s, u"Some *italic* and **bold** end"_s}},
        {"fence closed later",
         {u"Intro\n\n```\nlet x"_s, u"Intro\n\n```\nlet x = 1\n"_s, u"Intro\n\n```\nlet x = 1\n```\n\nAfter"_s}},
        {"list started earlier",
         {u"- one\n- tw"_s, u"- one\n- two\n  - three"_s, u"- one\n- two\n  - three\n\nDone"_s}},
        {"heading then body", {u"# Ti"_s, u"# Title\n\nBody ~~ol"_s, u"# Title\n\nBody ~~old~~ new"_s}},
        {"link closed later", {u"See [site](https://exa"_s, u"See [site](https://example.com) now"_s}},
        {"shrinks and changes", {u"Hello **world** and more"_s, u"Hello **wor"_s, u"Other text"_s, u""_s, u"x"_s}},
    };
    for (const auto& [name, texts] : cases) {
        SCOPED_TRACE(name);
        growMarkdownDocument(texts);
    }
    // Every prefix of a reply with each kind of block, one character at a
    // time, as a stream may split it anywhere.
    const QString reply = u"# T\n\nA *b* and **c**\n\n- x\n  1. y\n\n```\nz\n```\n~~s~~ [l](https://e.x) `k`"_s;
    QStringList prefixes;
    for (qsizetype length = 1; length <= reply.size(); ++length)
        prefixes.append(reply.first(length));
    growMarkdownDocument(prefixes);
}

// What a piece leaves alike stays in the document: a word added to the end
// keeps every character before it, a closed emphasis keeps what precedes it.
TEST(SimpleMarkdownTextDocumentUpdate, keepsWhatThePieceLeavesAlike) {
    const QString start = u"# Title\n\nA first paragraph.\n\nAnd a *second"_s;
    const std::vector<int> kept = growMarkdownDocument({start, start + u" one"_s, start + u" one*."_s});
    ASSERT_EQ(kept.size(), 3U);
    EXPECT_EQ(kept[0], 0);
    const QString shown = SimpleMarkdownText::render(start, 13).text;
    EXPECT_EQ(kept[1], shown.size());
    EXPECT_EQ(kept[2], shown.indexOf(u"*second"_s));

    // The same characters in a new size are laid in again from the first
    // one whose size changed; the heading keeps its own.
    const std::vector<int> resized = growMarkdownDocument({u"## Head\n\nbody"_s, u"## Head\n\nbody"_s}, {13, 16});
    ASSERT_EQ(resized.size(), 2U);
    EXPECT_EQ(resized[1], 4);
}

// Markup in a reply is shown as text: the document holds no image and no
// link, so nothing it names is loaded or opened.
TEST_F(SimpleMarkdownTextView, showsHtmlInAReplyAsText) {
    const QString markdown = u"<img src=\"file:///tmp/x.png\"> <b>bold</b> <a href=\"https://x.y\">a</a>"_s;
    load(markdown);
    QTextDocument* document = markdownDocumentOf(edit);
    EXPECT_EQ(document->toPlainText(), markdown);
    for (int at = 0; at < markdown.size(); ++at) {
        const QTextCharFormat format = markdownFormatAt(document, at);
        EXPECT_FALSE(format.isImageFormat());
        EXPECT_FALSE(format.isAnchor());
        EXPECT_EQ(format.fontWeight(), SimpleMarkdownText::kRegularWeight);
    }
}

// A click on a link hands it to the desktop; a click beside it, or a drag
// that selects across it, opens nothing.
TEST_F(SimpleMarkdownTextView, opensALinkOnlyWhenItIsClicked) {
    load(u"Plain words then [the site](https://example.com/page) end"_s, 14);
    const QString shown = markdownDocumentOf(edit)->toPlainText();
    const int link = int(shown.indexOf(u"site"_s));
    ASSERT_GE(link, 0);
    const QTextCharFormat format = markdownFormatAt(markdownDocumentOf(edit), link);
    EXPECT_TRUE(format.isAnchor());
    EXPECT_EQ(format.anchorHref(), u"https://example.com/page"_s);

    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, markdownCharacterPoint(edit, int(shown.indexOf(u"words"_s))));
    window.settle();
    EXPECT_TRUE(desktop.openedPages.isEmpty());

    const QPoint from = markdownCharacterPoint(edit, int(shown.indexOf(u"then"_s)));
    const QPoint over = markdownCharacterPoint(edit, link);
    QTest::mousePress(window.view.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(window.view.get(), over);
    QTest::mouseRelease(window.view.get(), Qt::LeftButton, {}, over);
    window.settle();
    EXPECT_TRUE(desktop.openedPages.isEmpty());
    EXPECT_FALSE(edit->property("selectedText").toString().isEmpty());

    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, over);
    window.settle();
    EXPECT_EQ(desktop.openedPages, QList<QUrl>({QUrl(u"https://example.com/page"_s)}));
}

// A reply's links are reached by Tab in reading order, show the focus ring
// and open on Return or Enter; the screen reader reads each as a link whose
// Press action opens it. The text itself stays out of the Tab order.
TEST_F(SimpleMarkdownTextView, tabReachesEachLinkWhichEnterOrThePressActionOpens) {
    load(u"Read [the notes](https://example.com/notes) and\n\nwrite to [us](mailto:team@example.com)."_s, 14);
    window.view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get(), kHangBoundMs));
    const QList<QQuickItem*> links = window.items(u"simpleMarkdownLink"_s);
    ASSERT_EQ(links.size(), 2);

    const QString shown = markdownDocumentOf(edit)->toPlainText();
    const auto covers = [&](QQuickItem* link, const QString& word) {
        const QPoint middle = markdownCharacterPoint(edit, int(shown.indexOf(word)));
        return link->contains(link->mapFromScene(middle));
    };
    EXPECT_TRUE(covers(links[0], u"notes"_s));
    EXPECT_TRUE(covers(links[1], u"us"_s));
    EXPECT_FALSE(covers(links[0], u"Read"_s));

    QTest::keyClick(window.view.get(), Qt::Key_Tab);
    window.settle();
    EXPECT_EQ(window.view->activeFocusItem(), links[0]);
    QQuickItem* ring = links[0]->findChild<QQuickItem*>(u"focusRing"_s);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    QTest::keyClick(window.view.get(), Qt::Key_Return);
    window.settle();
    EXPECT_EQ(desktop.openedPages, QList<QUrl>({QUrl(u"https://example.com/notes"_s)}));

    QTest::keyClick(window.view.get(), Qt::Key_Tab);
    window.settle();
    EXPECT_EQ(window.view->activeFocusItem(), links[1]);
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(window.view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    window.settle();
    EXPECT_EQ(desktop.openedPages.size(), 2);
    EXPECT_EQ(desktop.openedPages.value(1), QUrl(u"mailto:team@example.com"_s));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(links[0]);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"the notes"_s);
    EXPECT_TRUE(accessible->state().focusable);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    window.settle();
    EXPECT_EQ(desktop.openedPages.size(), 3);
    EXPECT_EQ(desktop.openedPages.value(2), QUrl(u"https://example.com/notes"_s));
}

// A link that the streamed text adds gets its place; a piece that adds none
// keeps the links as they were.
TEST_F(SimpleMarkdownTextView, linksFollowTheTextAsItGrows) {
    load(u"First [one](https://example.com/1)"_s, 14);
    ASSERT_EQ(window.items(u"simpleMarkdownLink"_s).size(), 1);
    QQuickItem* first = window.items(u"simpleMarkdownLink"_s).value(0);
    window.root()->setProperty("markdown", u"First [one](https://example.com/1) then more words"_s);
    window.settle();
    ASSERT_EQ(window.items(u"simpleMarkdownLink"_s).size(), 1);
    EXPECT_EQ(window.items(u"simpleMarkdownLink"_s).value(0), first) << "the same place, not a new one";
    window.root()->setProperty("markdown",
                               u"First [one](https://example.com/1) then more words and [two](https://example.com/2)"_s);
    window.settle();
    const QList<QQuickItem*> links = window.items(u"simpleMarkdownLink"_s);
    ASSERT_EQ(links.size(), 2);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(links.value(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(QAccessible::Name), u"two"_s);
}

// Only web and mail addresses leave a reply: a file, a script or another
// program's scheme is never handed to the desktop.
TEST(MarkdownLinkOpener, opensOnlyWebAndMailAddresses) {
    struct Case {
        QString link;
        bool opens;
    };
    const Case cases[] = {
        {u"https://example.com/a?b=c"_s, true},
        {u"http://example.com"_s, true},
        {u"HTTPS://EXAMPLE.COM"_s, true},
        {u"mailto:someone@example.com"_s, true},
        {u"https://例え.jp/パス"_s, true},
        {u"file:///etc/passwd"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"vscode://file/etc/passwd"_s, false},
        {u"smb://server/share"_s, false},
        {u"/relative/path"_s, false},
        {u"page.html"_s, false},
        {u"https://"_s, false},
        {u"mailto:"_s, false},
        {u""_s, false},
    };
    FakeDesktopOpener desktop;
    MarkdownLinkOpener opener(desktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        desktop.openedPages.clear();
        opener.open(c.link);
        EXPECT_EQ(desktop.openedPages.size(), c.opens ? 1 : 0);
        EXPECT_EQ(MarkdownLinkOpener::opens(c.link), c.opens);
    }
}
