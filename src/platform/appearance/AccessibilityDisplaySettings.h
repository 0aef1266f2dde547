#pragma once

#include <QObject>

// Reduce motion, increased contrast and reduced transparency, the display
// preferences the design kit honours. Linux desktops publish none of them in
// a standard place, so the shipped layer answers "off"; fakes turn each on.
class AccessibilityDisplaySettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AccessibilityDisplaySettings() override = default;

    virtual bool reduceMotion() const = 0;
    virtual bool increasedContrast() const = 0;
    virtual bool reduceTransparency() const = 0;

Q_SIGNALS:
    void changed();
};

class DefaultAccessibilityDisplaySettings final : public AccessibilityDisplaySettings {
public:
    using AccessibilityDisplaySettings::AccessibilityDisplaySettings;
    bool reduceMotion() const override { return false; }
    bool increasedContrast() const override { return false; }
    bool reduceTransparency() const override { return false; }
};
