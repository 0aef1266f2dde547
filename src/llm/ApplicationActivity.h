#pragma once

#include <QObject>

// Tells when the application stops being the active one (the user switched
// to another application), on the thread that made it. An interface so that
// tests can say when.
class ApplicationActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ApplicationActivity() override = default;

Q_SIGNALS:
    void applicationDidResignActive();
};

// Over QGuiApplication::applicationStateChanged: any state other than
// active, entered from active, is a resignation. Without a QGuiApplication
// nothing arrives. GUI thread.
class QGuiApplicationActivity final : public ApplicationActivity {
    Q_OBJECT
public:
    explicit QGuiApplicationActivity(QObject* parent = nullptr);

private:
    bool m_active = false;
};
