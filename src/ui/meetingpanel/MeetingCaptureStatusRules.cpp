#include "ui/meetingpanel/MeetingCaptureStatusRules.h"

#include "ui/meetingpanel/MeetingCaptureStatus.h"

// The levels come to QML as doubles and go back to the rules' single
// precision, as the capture published them.

MeetingCaptureStatusRules::MeetingCaptureStatusRules(QObject* parent) : QObject(parent) {}

double MeetingCaptureStatusRules::meterHeight() const {
    return MeetingSourceLevelRow::kMeterHeight;
}

QString MeetingCaptureStatusRules::shownSymbol(const QString& icon, bool unavailable) const {
    return MeetingSourceLevelRow::shownSymbol(icon, unavailable);
}

double MeetingCaptureStatusRules::fillWidth(double level, bool unavailable, double meterWidth) const {
    return MeetingSourceLevelRow::fillWidth(static_cast<float>(level), unavailable, meterWidth);
}

QString MeetingCaptureStatusRules::accessibilityValue(double level, bool unavailable,
                                                      const QString& unavailableDescription) const {
    return MeetingSourceLevelRow::accessibilityValue(static_cast<float>(level), unavailable, unavailableDescription);
}
