#pragma once

#include "ui/players/WaveformLoader.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The audio player strip of a note's page: what it shows of the playback the
// page hands it (symbol, times, progress), the waveform it loads for the
// audio file and lays out in bars for the width it is given, and the rules
// its views seek by. It holds no player: the strip's view reports the user's
// intents to the page. GUI thread.
class WaveformPlayerViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the note's page")
    // What the page hands the strip; the strip's view writes them.
    Q_PROPERTY(QUrl audioURL READ audioURL WRITE setAudioURL NOTIFY audioURLChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY playbackChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackSpeedLabel READ playbackSpeedLabel WRITE setPlaybackSpeedLabel NOTIFY speedChanged)
    Q_PROPERTY(int waveformSampleCount READ waveformSampleCount WRITE setWaveformSampleCount NOTIFY
                   sampleCountChanged)
    // The width of the waveform area, which the bars fill.
    Q_PROPERTY(double waveformWidth READ waveformWidth WRITE setWaveformWidth NOTIFY barsChanged)

    // The play symbol shows unless playing and not paused; it sits a point
    // to the right, where its triangle looks centred.
    Q_PROPERTY(bool showsPlay READ showsPlay NOTIFY playPauseChanged)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY playPauseChanged)
    Q_PROPERTY(double playPauseSymbolOffset READ playPauseSymbolOffset NOTIFY playPauseChanged)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY playPauseChanged)
    // currentTime / duration, not clamped; 0 without a positive duration.
    Q_PROPERTY(double progress READ progress NOTIFY playbackChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    // The whole seconds of currentTime, which key the elapsed time's change.
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY playbackChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged)
    Q_PROPERTY(QString speedAccessibilityValue READ speedAccessibilityValue NOTIFY speedChanged)

    Q_PROPERTY(bool isLoadingWaveform READ isLoadingWaveform NOTIFY waveformChanged)
    // The shaped levels, 0 to 1.
    Q_PROPERTY(QList<float> waveformData READ waveformData NOTIFY waveformChanged)
    Q_PROPERTY(WaveformArea waveformArea READ waveformArea NOTIFY waveformChanged)
    // The bars drawn at waveformWidth: their heights and their common width.
    Q_PROPERTY(QList<double> barHeights READ barHeights NOTIFY barsChanged)
    Q_PROPERTY(double barWidth READ barWidth NOTIFY barsChanged)
    // The bars played at the progress: those below this index. One count,
    // changed only as the progress passes a bar, rather than every bar
    // asking at every move of the position.
    Q_PROPERTY(int playedBarCount READ playedBarCount NOTIFY playedBarCountChanged)
    // The loading placeholder's bars.
    Q_PROPERTY(int placeholderBarCount READ placeholderBarCount NOTIFY sampleCountChanged)

    Q_PROPERTY(QString skipBackwardLabel READ skipBackwardLabel CONSTANT)
    Q_PROPERTY(QString skipForwardLabel READ skipForwardLabel CONSTANT)
    Q_PROPERTY(QString playbackSpeedHelp READ playbackSpeedHelp CONSTANT)
public:
    // What the waveform area shows: the loading placeholder, the bars, or
    // the plain progress bar when there are no levels.
    enum class WaveformArea { Loading, Waveform, ProgressBar };
    Q_ENUM(WaveformArea)

    static constexpr double kBarSpacing = 2;
    static constexpr double kMinBarWidth = 2;
    static constexpr double kBarMinHeight = 4;
    static constexpr double kBarMaxHeight = 36;
    static constexpr int kMaxBarCount = 100000;
    static constexpr int kPlaceholderMaxBars = 100;
    static constexpr double kPlaceholderMinHeight = 8;
    static constexpr double kPlaceholderMaxHeight = 28;
    static constexpr double kProgressKnobDiameter = 14;

    // Without a loader every file reads as one without levels.
    explicit WaveformPlayerViewModel(WaveformLoader loader, QObject* parent = nullptr);
    ~WaveformPlayerViewModel() override;

    QUrl audioURL() const { return m_audioURL; }
    // A new file restarts the loading; a result for the old one is dropped.
    void setAudioURL(const QUrl& url);
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);
    QString playbackSpeedLabel() const { return m_playbackSpeedLabel; }
    void setPlaybackSpeedLabel(const QString& label);
    int waveformSampleCount() const { return m_waveformSampleCount; }
    void setWaveformSampleCount(int count);
    double waveformWidth() const { return m_waveformWidth; }
    void setWaveformWidth(double width);

    bool showsPlay() const { return !m_isPlaying || m_isPaused; }
    QString playPauseSymbol() const;
    double playPauseSymbolOffset() const { return showsPlay() ? 1 : 0; }
    QString playPauseLabel() const;
    double progress() const { return m_duration > 0 ? m_currentTime / m_duration : 0; }
    QString elapsedText() const;
    int elapsedSeconds() const;
    QString durationText() const;
    QString speedAccessibilityValue() const { return speedAccessibilityValue(m_playbackSpeedLabel); }

    bool isLoadingWaveform() const { return m_isLoadingWaveform; }
    const QList<float>& waveformData() const { return m_waveformData; }
    WaveformArea waveformArea() const;
    const QList<double>& barHeights() const { return m_barHeights; }
    double barWidth() const { return m_barWidth; }
    int playedBarCount() const { return m_playedBarCount; }
    int placeholderBarCount() const { return placeholderBarCount(m_waveformSampleCount); }

    static QString skipBackwardLabel();
    static QString skipForwardLabel();
    static QString playbackSpeedHelp();

    // The seek a fraction of the strip or the progress bar asks for.
    Q_INVOKABLE double secondsForFraction(double fraction) const { return fraction * m_duration; }
    // Where a pointer at x over a strip of that width seeks: x / width
    // within 0...1.
    Q_INVOKABLE double dragFraction(double x, double width) const { return clampedFraction(x, width); }
    // The drawn bars played at a shown progress (a drag's): those below it.
    Q_INVOKABLE int playedBarCountAt(double shownProgress) const {
        return playedBarCount(int(m_barHeights.size()), shownProgress);
    }
    // The progress bar's knob: its left edge, so that its centre sits at the
    // shown progress.
    Q_INVOKABLE double progressKnobX(double shownProgress, double width) const {
        return shownProgress * width - kProgressKnobDiameter / 2;
    }
    // New random heights for the loading placeholder's bars, each time the
    // placeholder asks.
    Q_INVOKABLE QList<double> placeholderBarHeights() const;

    // The rules, exposed for their tests.
    static int barCount(double width, double spacing, double minBarWidth);
    // Means over runs of levels when there are more levels than bars; never
    // stretched.
    static QList<float> resampleLevels(const QList<float>& levels, int barCount);
    static double barWidth(double width, double spacing, double minBarWidth, int barCount);
    static bool isBarPlayed(int index, int barsDrawn, double shownProgress);
    // How many of the drawn bars isBarPlayed holds for: they are the first.
    static int playedBarCount(int barsDrawn, double shownProgress);
    static double barHeight(double amplitude, double minHeight, double maxHeight);
    static double clampedFraction(double x, double width);
    static int placeholderBarCount(int sampleCount);
    static QString speedAccessibilityValue(const QString& speedLabel);

Q_SIGNALS:
    void audioURLChanged();
    void playbackChanged();
    // The texts and the symbol tell their own change, only when it comes:
    // the position moves four times a second, and strings handed to the
    // view's bindings that often fill the QML heap for its collector.
    void playPauseChanged();
    void elapsedTextChanged();
    // Apart from the elapsed time's, which changes every second: a string
    // read again by a binding is a new one on the QML heap.
    void durationTextChanged();
    void speedChanged();
    void sampleCountChanged();
    void waveformChanged();
    void barsChanged();
    void playedBarCountChanged();

private:
    void startLoading();
    void setWaveform(QList<float> levels, bool loading);
    void setLoading(bool loading);
    void layOutBars();
    void countPlayedBars();
    void setPlayback(double duration, double currentTime, bool playing, bool paused);
    static QCoro::Task<> loadWaveform(QPointer<WaveformPlayerViewModel> self, quint64 generation);

    WaveformLoader m_loader;
    QUrl m_audioURL;
    double m_duration = 0;
    double m_currentTime = 0;
    bool m_isPlaying = false;
    bool m_isPaused = false;
    QString m_playbackSpeedLabel;
    int m_waveformSampleCount = 120;
    double m_waveformWidth = 0;
    bool m_isLoadingWaveform = true;
    QList<float> m_waveformData;
    QList<double> m_barHeights;
    double m_barWidth = kMinBarWidth;
    int m_playedBarCount = 0;
    // Each load counts up; a load that finds another count has been replaced.
    quint64 m_loadGeneration = 0;
};
