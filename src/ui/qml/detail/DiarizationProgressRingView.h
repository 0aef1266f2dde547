#pragma once

#include <QEasingCurve>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The base of DiarizationProgressRing: reads the progress it is given (a
// fraction, or nothing while the run cannot tell), and says how much of the
// circle to draw and whether and what percentage shows. The QML on top draws
// the track, the arc and its turning. GUI thread.
class DiarizationProgressRingView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A number from 0 to 1; anything else (undefined, null) is no progress.
    Q_PROPERTY(QVariant progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool showsPercent READ showsPercent WRITE setShowsPercent NOTIFY showsPercentChanged)
    Q_PROPERTY(bool determinate READ isDeterminate NOTIFY progressChanged)
    // The part of the circle the known progress draws from twelve o'clock.
    Q_PROPERTY(double drawnFraction READ drawnFraction NOTIFY progressChanged)
    Q_PROPERTY(bool percentShown READ percentShown NOTIFY percentChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY percentChanged)
    // The unknown progress's quarter arc turns once in this time, for ever.
    Q_PROPERTY(int spinMilliseconds READ spinMilliseconds CONSTANT)
    // A change of the known progress moves the arc along this curve.
    Q_PROPERTY(int progressAnimationMilliseconds READ progressAnimationMilliseconds CONSTANT)
    Q_PROPERTY(QEasingCurve progressEasing READ progressEasing CONSTANT)
    Q_PROPERTY(double indeterminateFraction READ indeterminateFraction CONSTANT)
public:
    explicit DiarizationProgressRingView(QQuickItem* parent = nullptr);

    QVariant progress() const { return m_progress; }
    void setProgress(const QVariant& progress);
    bool showsPercent() const { return m_showsPercent; }
    void setShowsPercent(bool shows);

    bool isDeterminate() const { return m_fraction.has_value(); }
    double drawnFraction() const;
    bool percentShown() const { return m_showsPercent && m_fraction.has_value(); }
    QString percentText() const;
    static int spinMilliseconds() { return 900; }
    static int progressAnimationMilliseconds() { return 200; }
    static QEasingCurve progressEasing();
    static double indeterminateFraction() { return 0.25; }

    // The fraction in a variant, when it holds a number.
    static std::optional<double> fractionFrom(const QVariant& progress);

Q_SIGNALS:
    void progressChanged();
    void showsPercentChanged();
    void percentChanged();

private:
    QVariant m_progress;
    std::optional<double> m_fraction;
    bool m_showsPercent = false;
};
