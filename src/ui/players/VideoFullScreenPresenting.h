#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class FullScreenVideoPlayerViewModel;

// What a video page asks of its full-screen window: open it with a player
// (or bring the open one forward), leave it, close it with the page, and
// whether it is up. The window itself belongs to the QML layer; the page
// holds one of these for its lifetime. GUI thread.
class VideoFullScreenPresenting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows a video")
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
public:
    using QObject::QObject;

    virtual bool isPresented() const = 0;
    // Opens the window with `content`, or brings the open window forward
    // and lets `content` go.
    virtual void present(std::unique_ptr<FullScreenVideoPlayerViewModel> content, const QString& title) = 0;
    // The full-screen player's way out.
    virtual void exitFullScreen() = 0;
    // The page goes: the window with it.
    virtual void dismiss() = 0;

Q_SIGNALS:
    void isPresentedChanged();
};
