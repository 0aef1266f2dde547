// Writes the program's icon into the hicolor theme folder given as the only
// argument: "scalable/apps/<id>.svg" and "<n>x<n>/apps/<id>.png" for the
// sizes desktops ask for. The icon is the mark the program draws where it has
// no icon of its own: the waveform symbol of the icon font in the accent
// colour on a dark rounded tile, so the tree holds no drawing to keep in step.

#include "platform/apps/ApplicationIdentifiers.h"
#include "ui/design/DesignColors.h"
#include "ui/design/SymbolMap.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The mark's measures on its 28-point tile, as the views draw it.
constexpr double kTile = 28;
constexpr double kCornerRadius = 10;
constexpr double kSymbolSize = 20;
const QColor kTileColour(26, 26, 25);

constexpr int kPixelSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The symbol's outline on the tile, centred.
QPainterPath symbolOutline() {
    QFont font(SymbolMap::fontFamily());
    font.setPixelSize(static_cast<int>(kSymbolSize));
    font.setWeight(QFont::Medium);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, SymbolMap::glyph(u"waveform"_s));
    const QRectF box = path.boundingRect();
    return path.translated(QPointF(kTile / 2, kTile / 2) - box.center());
}

QString number(double value) { return QString::number(value, 'f', 3); }

// The outline as SVG path data: Qt's elements are moves, lines and cubic
// curves, which SVG names M, L and C.
QString svgPathData(const QPainterPath& path) {
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            data += u"M"_s + number(element.x) + u' ' + number(element.y);
        } else if (element.isLineTo()) {
            data += u"L"_s + number(element.x) + u' ' + number(element.y);
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += u"C"_s + number(element.x) + u' ' + number(element.y) + u' ' + number(c2.x) + u' ' +
                    number(c2.y) + u' ' + number(end.x) + u' ' + number(end.y);
            i += 2;
        }
    }
    return data;
}

QByteArray svgIcon(const QPainterPath& symbol, const QColor& accent) {
    const QString fillRule = symbol.fillRule() == Qt::WindingFill ? u"nonzero"_s : u"evenodd"_s;
    return (u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
            u"  <rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n"
            u"  <path fill=\"%4\" fill-rule=\"%5\" d=\"%6\"/>\n"
            u"</svg>\n"_s)
        .arg(number(kTile), number(kCornerRadius), kTileColour.name(), accent.name(), fillRule, svgPathData(symbol))
        .toUtf8();
}

QImage pngIcon(const QPainterPath& symbol, const QColor& accent, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kTile, size / kTile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTileColour);
    painter.drawRoundedRect(QRectF(0, 0, kTile, kTile), kCornerRadius, kCornerRadius);
    painter.fillPath(symbol, accent);
    painter.end();
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <hicolor folder>\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application, which needs no display here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!SymbolMap::ensureFontLoaded()) {
        std::fprintf(stderr, "cannot load the icon font %s\n", qPrintable(SymbolMap::fontPath()));
        return 1;
    }
    const QPainterPath symbol = symbolOutline();
    if (symbol.isEmpty()) {
        std::fprintf(stderr, "the icon font draws no waveform\n");
        return 1;
    }
    // The tile is dark whatever the desktop's scheme: the accent as it reads on dark.
    const QColor accent = colorToken(ColorToken::accent).dark;
    const QString root = QFile::decodeName(argv[1]);
    const QString name = ApplicationIdentifiers::kOwn.toString();

    const QString scalable = root + u"/scalable/apps"_s;
    if (!QDir().mkpath(scalable) || !writeFile(scalable + u'/' + name + u".svg"_s, svgIcon(symbol, accent))) {
        std::fprintf(stderr, "cannot write the scalable icon in %s\n", qPrintable(scalable));
        return 1;
    }
    for (const int size : kPixelSizes) {
        const QString folder = root + u"/%1x%1/apps"_s.arg(size);
        const QString path = folder + u'/' + name + u".png"_s;
        if (!QDir().mkpath(folder) || !pngIcon(symbol, accent, size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
