// The design kit's string feed: a source's string property copied into an
// item's property and into an attached one, in C++.
#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kFedItems = R"(
import QtQuick
import Murmurscribe.Design
Item {
    id: root
    property string elapsed: "0:00"
    property string spoken: "0 seconds"
    property alias shown: label.text
    property alias feedSource: textFeed.sourceProperty
    Text { id: label; objectName: "label" }
    Item { id: control; objectName: "control" }
    StringFeed { id: textFeed; source: root; sourceProperty: "elapsed"; target: label; targetProperty: "text" }
    StringFeed { source: root; sourceProperty: "spoken"; target: control; targetProperty: "Accessible.description" }
    StringFeed { source: root; sourceProperty: "missing"; target: label; targetProperty: "text" }
}
)";

QString descriptionOf(QObject* item) {
    QObject* attached = nullptr;
    for (QObject* child : item->children()) {
        if (child->metaObject()->indexOfProperty("description") >= 0)
            attached = child;
    }
    return attached ? attached->property("description").toString() : QString();
}

} // namespace

// The feed copies at once and at every change the source tells, into an
// attached property too; a source property that does not exist is warned of
// and feeds nothing.
TEST(StringFeed, copiesTheSourcesStringAtOnceAndAtEachChangeIntoAPropertyOrAnAttachedOne) {
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(kFedItems, QUrl(u"qrc:/test/FedItems.qml"_s));
    const QtMessageCapture messages;
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* control = root->findChild<QQuickItem*>(u"control"_s);
    ASSERT_TRUE(control);
    EXPECT_EQ(root->property("shown").toString(), u"0:00"_s);
    EXPECT_EQ(descriptionOf(control), u"0 seconds"_s);
    EXPECT_FALSE(messages.containing(u"cannot feed missing into text"_s).isEmpty());

    root->setProperty("elapsed", u"0:01"_s);
    root->setProperty("spoken", u"1 second"_s);
    EXPECT_EQ(root->property("shown").toString(), u"0:01"_s);
    EXPECT_EQ(descriptionOf(control), u"1 second"_s);

    // Fed from another property, the label follows that one alone.
    root->setProperty("feedSource", u"spoken"_s);
    EXPECT_EQ(root->property("shown").toString(), u"1 second"_s);
    root->setProperty("elapsed", u"0:02"_s);
    EXPECT_EQ(root->property("shown").toString(), u"1 second"_s);
}
