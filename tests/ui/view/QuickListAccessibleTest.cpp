// A list's children as the screen reader reads them, after its rows move
// through its pool of reusable rows.
#include "QuickViewHarness.h"

#include "ui/qml/design/QuickListAccessible.h"

#include "support/PrintTo.h"

#include <QAccessible>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class AccessibleListGallery {
public:
    // The list support is installed before the gallery loads, so it is in place when the list is
    // made.
    AccessibleListGallery() {
        installQuickListAccessible();
        harness.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/gallery/AccessibleListGallery.qml")));
    }

    // Calls a function of the gallery's root, then lets the list lay out.
    void run(const char* function, const QString& text = {}) {
        // The function is found at run time by its signature, where an untyped QML parameter
        // appears as QVariant. Empty `text` picks the overload without arguments, so an empty
        // string cannot be passed on.
        const QMetaObject* type = harness.root()->metaObject();
        const QByteArray signature = QByteArray(function) + (text.isEmpty() ? "()" : "(QVariant)");
        const QMetaMethod method = type->method(type->indexOfMethod(signature.constData()));
        // An unknown name gives an invalid method. The assertion then leaves only this helper, and
        // the calling test carries on.
        ASSERT_TRUE(method.isValid()) << function;
        if (text.isEmpty())
            method.invoke(harness.root());
        else
            method.invoke(harness.root(), Q_ARG(QVariant, text));
        harness.settle();
    }

    QAccessibleInterface* list() const {
        return QAccessible::queryAccessibleInterface(harness.item(u"list"_s));
    }
    // The names of the list's children, in the order the reader gets them,
    // each child found again at its own index.
    QStringList children() const {
        QStringList names;
        QAccessibleInterface* accessible = list();
        // Without an accessible the result is empty, which the tests catch by asserting that they
        // got some names.
        if (!accessible)
            return names;
        for (int index = 0; index < accessible->childCount(); ++index) {
            QAccessibleInterface* child = accessible->child(index);
            EXPECT_EQ(accessible->indexOfChild(child), index);
            names.append(child->text(QAccessible::Name));
        }
        return names;
    }
    // The text rows among them.
    QStringList lines() const {
        // Told apart by name prefix alone, so a gallery row with any other name would be left out
        // here.
        QStringList found;
        for (const QString& name : children())
            if (name.startsWith(u"Line"_s) || name.startsWith(u"New"_s))
                found.append(name);
        return found;
    }

    QuickViewHarness harness;
};

QStringList lineRange(int from, int to) {
    QStringList names;
    for (int row = from; row <= to; ++row)
        names.append(u"Line %1"_s.arg(row));
    return names;
}

} // namespace

TEST(QuickListAccessible, listsTheHeaderTheShownRowsInOrderTheFooterAndTheScrollBar) {
    AccessibleListGallery gallery;
    QAccessibleInterface* list = gallery.list();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Lines"_s);
    const QStringList children = gallery.children();
    // Needed before first() and last(), which must not be called on an empty list.
    ASSERT_FALSE(children.isEmpty());
    EXPECT_EQ(children.first(), u"Header"_s);
    EXPECT_EQ(children.last(), u"Scroll"_s);
    const QStringList lines = gallery.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines, lineRange(0, int(lines.size()) - 1));
    // The parent of a row's text is the list, past the ignored row.
    QAccessibleInterface* first = list->child(1);
    // Child 0 is the header, so child 1 is the first row's text.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), list);
}

TEST(QuickListAccessible, rowsScrolledAwayOrFilteredOutAreNotListed) {
    AccessibleListGallery gallery;
    gallery.run("scrollToEnd");
    const QStringList atEnd = gallery.lines();
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_EQ(atEnd.last(), u"Line 19"_s);
    EXPECT_FALSE(atEnd.contains(u"Line 0"_s)) << atEnd.join(u", "_s).toStdString();
    EXPECT_EQ(atEnd, lineRange(20 - int(atEnd.size()), 19));
    EXPECT_EQ(gallery.children().last(), u"Scroll"_s);

    gallery.run("scrollToStart");
    gallery.run("keepOnly", u"Line 7"_s);
    // An exact match, so rows the list held before the filter must be gone as well.
    EXPECT_EQ(gallery.lines(), QStringList{u"Line 7"_s});
}

TEST(QuickListAccessible, aRowMadeLaterStillComesInItsModelOrder) {
    AccessibleListGallery gallery;
    gallery.run("insertFirst", u"New first"_s);
    const QStringList lines = gallery.lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), u"New first"_s);
    EXPECT_EQ(lines.at(1), u"Line 0"_s);
}
