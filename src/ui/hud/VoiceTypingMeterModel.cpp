#include "ui/hud/VoiceTypingMeterModel.h"

VoiceTypingMeterModel::VoiceTypingMeterModel(bool reduceMotion, QObject* parent) : QObject(parent) {
    Q_UNUSED(reduceMotion);
}
