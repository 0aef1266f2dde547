#pragma once

#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/DesktopAppearance.h"

// The desktop's look as a test sets it; a change notifies as the portal's does.
class FakeDesktopAppearance final : public DesktopAppearance {
public:
    explicit FakeDesktopAppearance(bool dark = false) : m_dark(dark) {}
    bool prefersDark() const override { return m_dark; }
    void setDark(bool dark) {
        if (dark == m_dark)
            return;
        m_dark = dark;
        Q_EMIT appearanceChanged();
    }

private:
    bool m_dark;
};

// Reduce motion, increased contrast and reduced transparency, each switched
// on by the test.
class FakeAccessibilityDisplaySettings final : public AccessibilityDisplaySettings {
public:
    bool reduceMotion() const override { return m_reduceMotion; }
    bool increasedContrast() const override { return m_increasedContrast; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    void setReduceMotion(bool on) { set(m_reduceMotion, on); }
    void setIncreasedContrast(bool on) { set(m_increasedContrast, on); }
    void setReduceTransparency(bool on) { set(m_reduceTransparency, on); }

private:
    void set(bool& field, bool on) {
        if (field == on)
            return;
        field = on;
        Q_EMIT changed();
    }

    bool m_reduceMotion = false;
    bool m_increasedContrast = false;
    bool m_reduceTransparency = false;
};
