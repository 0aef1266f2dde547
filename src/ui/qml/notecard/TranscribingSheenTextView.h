#pragma once

#include "ui/notecard/TranscribingSheenStyle.h"
#include "ui/qml/notecard/TranscribingSheenSweepModel.h"

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The base of TranscribingSheenText: holds the text, its style and the
// values of the view tree, resolves the two text colours and the band, reports
// the size the text asks for, and says when the band sweeps. The QML on top
// draws the layers and runs the band's movement. GUI thread.
class TranscribingSheenTextView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(Preset style READ style WRITE setStyle NOTIFY styleChanged)
    // Caps the width a single-line style asks for.
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    // The width the parent offers; negative when it offers none.
    Q_PROPERTY(double proposedWidth READ proposedWidth WRITE setProposedWidth NOTIFY proposedWidthChanged)
    // From the view tree.
    Q_PROPERTY(bool animatesSheen READ animatesSheen WRITE setAnimatesSheen NOTIFY animatesSheenChanged)
    Q_PROPERTY(bool sweepsRightToLeft READ sweepsRightToLeft WRITE setSweepsRightToLeft NOTIFY
                   sweepsRightToLeftChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY
                   increasedContrastChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY primaryColorChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY secondaryColorChanged)
    // What the layers draw.
    Q_PROPERTY(QColor restingColor READ restingColor NOTIFY textColorsChanged)
    Q_PROPERTY(QColor sheenColor READ sheenColor NOTIFY textColorsChanged)
    Q_PROPERTY(QList<qreal> bandAlphas READ bandAlphas NOTIFY bandChanged)
    Q_PROPERTY(QList<qreal> bandLocations READ bandLocations NOTIFY bandChanged)
    Q_PROPERTY(double textInset READ textInset CONSTANT)
    // The running sweep, in the text layers' coordinates: the band's centre
    // travels from sweepFromX to sweepToX. Zeros while none runs.
    Q_PROPERTY(bool sweeping READ isSweeping NOTIFY sweepChanged)
    Q_PROPERTY(double sweepFromX READ sweepFromX NOTIFY sweepChanged)
    Q_PROPERTY(double sweepToX READ sweepToX NOTIFY sweepChanged)
    Q_PROPERTY(double sweepBandWidth READ sweepBandWidth NOTIFY sweepChanged)
    Q_PROPERTY(int sweepMilliseconds READ sweepMilliseconds NOTIFY sweepChanged)
    Q_PROPERTY(int pauseMilliseconds READ pauseMilliseconds NOTIFY sweepChanged)
    Q_PROPERTY(int restartCount READ restartCount NOTIFY sweepChanged)
    Q_PROPERTY(bool settlingResize READ isSettlingResize NOTIFY sweepChanged)
public:
    enum Preset { CardBody, ToolbarLabel };
    Q_ENUM(Preset)

    explicit TranscribingSheenTextView(QQuickItem* parent = nullptr);
    ~TranscribingSheenTextView() override;

    static const TranscribingSheenStyle& styleFor(Preset preset);

    QString text() const { return m_text; }
    void setText(const QString& text);
    Preset style() const { return m_preset; }
    void setStyle(Preset preset);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width);
    double proposedWidth() const { return m_proposedWidth; }
    void setProposedWidth(double width);
    bool animatesSheen() const { return m_animatesSheen; }
    void setAnimatesSheen(bool animates);
    bool sweepsRightToLeft() const { return m_sweepsRightToLeft; }
    void setSweepsRightToLeft(bool rightToLeft);
    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool increased);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    QColor primaryColor() const { return m_primaryColor; }
    void setPrimaryColor(const QColor& color);
    QColor secondaryColor() const { return m_secondaryColor; }
    void setSecondaryColor(const QColor& color);

    QColor restingColor() const { return m_colors.resting; }
    QColor sheenColor() const { return m_colors.sheen; }
    QList<qreal> bandAlphas() const { return m_bandAlphas; }
    QList<qreal> bandLocations() const { return styleFor(m_preset).bandLocations; }
    double textInset() const { return kTranscribingSheenTextInset; }

    bool isSweeping() const { return m_sweep.sweep().has_value(); }
    double sweepFromX() const;
    double sweepToX() const;
    double sweepBandWidth() const;
    int sweepMilliseconds() const;
    int pauseMilliseconds() const;
    int restartCount() const { return m_sweep.restartCount(); }
    bool isSettlingResize() const { return m_sweep.isSettlingResize(); }

Q_SIGNALS:
    void textChanged();
    void styleChanged();
    void maxWidthChanged();
    void proposedWidthChanged();
    void animatesSheenChanged();
    void sweepsRightToLeftChanged();
    void increasedContrastChanged();
    void darkChanged();
    void primaryColorChanged();
    void secondaryColorChanged();
    void textColorsChanged();
    void bandChanged();
    void sweepChanged();
    // The band goes back to its first position, or stops when not sweeping.
    void sweepRestarted();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void refreshTextColors();
    void applyBandColors();
    void updateImplicitSize();
    void pushViewTree();

    TranscribingSheenSweepModel m_sweep;
    QString m_text;
    Preset m_preset = CardBody;
    double m_maxWidth;
    double m_proposedWidth = -1;
    bool m_animatesSheen = true;
    bool m_sweepsRightToLeft = false;
    bool m_increasedContrast = false;
    bool m_dark = false;
    QColor m_primaryColor;
    QColor m_secondaryColor;
    TranscribingSheenTextColors m_colors;
    QList<qreal> m_bandAlphas;
};
