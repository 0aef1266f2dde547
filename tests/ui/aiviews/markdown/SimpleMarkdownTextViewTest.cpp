#include "ui/aichat/MarkdownLinkOpener.h"
#include "ui/aichat/SimpleMarkdownText.h"

#include "fakes/platform/FakeDesktopOpener.h"
#include "support/PrintTo.h"
#include "ui/view/QuickViewHarness.h"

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

// The middle of a character of the TextEdit, in the window.
QPoint markdownCharacterPoint(QQuickItem* edit, int position) {
    QRectF rect;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    QRectF next;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, next), Q_ARG(int, position + 1));
    const QPointF middle((rect.left() + next.left()) / 2, rect.center().y());
    return edit->mapToScene(middle).toPoint();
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
        EXPECT_EQ(format.fontPointSize(), run.pointSize);
        EXPECT_EQ(format.fontWeight(), run.weight);
        EXPECT_EQ(format.fontItalic(), run.italic);
        EXPECT_EQ(format.fontFixedPitch(), run.monospace);
    }
    const int title = int(rendering.text.indexOf(u"Title"_s));
    EXPECT_EQ(markdownFormatAt(document, title).fontPointSize(), 19);
    EXPECT_EQ(markdownFormatAt(document, int(rendering.text.indexOf(u"let x"_s))).fontPointSize(), 12);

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
    window.setRootProperty("width", 160);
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
    EXPECT_EQ(markdownFormatAt(document, 0).fontPointSize(), 17);
    EXPECT_EQ(markdownFormatAt(document, int(document->toPlainText().indexOf(u"second"_s))).fontPointSize(), 16);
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
