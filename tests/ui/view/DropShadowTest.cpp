// A design shadow under its source, on Qt Quick's software renderer.
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/SpinUntil.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A raised card with its shadow behind it.
const QByteArray kShadowedCard = R"(
import QtQuick
import Murmurscribe.Design
Item {
    width: 200; height: 120
    MurmurShadowRaised {
        objectName: "shadow"
        shadowSource: card
        sourceCornerRadius: 12
    }
    Rectangle {
        id: card
        x: 20; y: 20; width: 160; height: 80
        radius: 12
    }
}
)";

// Whether the object is, or derives from, the graphical effects' glow.
bool isGlow(const QObject& object) {
    for (const QMetaObject* type = object.metaObject(); type; type = type->superClass()) {
        if (QByteArrayView(type->className()).startsWith("RectangularGlow"))
            return true;
    }
    return false;
}

// Whether a glow was made as `root` or under it.
bool hasGlow(const QObject& root) {
    if (isGlow(root))
        return true;
    const auto objects = root.findChildren<QObject*>();
    return std::any_of(objects.begin(), objects.end(), [](const QObject* object) { return isGlow(*object); });
}

} // namespace

TEST(DropShadow, onTheSoftwareRendererFollowsItsSourceAndLoadsNoShaderEffect) {
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQuickWindow window;
    window.resize(200, 120);
    WindowAppearance::installFollowingTheme(window, theme, display);
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(kShadowedCard, QUrl(u"qrc:/test/ShadowedCard.qml"_s));
    std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(card) << component.errorString().toStdString();
    card->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(spinUntil([&window] { return window.isExposed(); }));

    auto* shadow = card->findChild<QQuickItem*>(u"shadow"_s);
    ASSERT_TRUE(shadow);
    // The software renderer draws no shader effect: the glow, its module and
    // Qt's shader tools are never loaded there.
    EXPECT_FALSE(hasGlow(*shadow));
    // The shadow keeps its place under the card, and hides with it.
    EXPECT_EQ(shadow->position(), QPointF(20, 20));
    EXPECT_EQ(shadow->size(), QSizeF(160, 80));
    EXPECT_TRUE(shadow->isVisible());
    card->childItems().last()->setVisible(false);
    EXPECT_FALSE(shadow->isVisible());
}
