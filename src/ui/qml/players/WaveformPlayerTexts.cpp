/*
 * Gives QML the player's spoken name from the view texts.
 */
#include "WaveformPlayerTexts.h"

#include "ui/players/WaveformPlayerViewTexts.h"

QString WaveformPlayerTexts::playerLabel() {
    return WaveformPlayerViewTexts::kPlayer.text();
}
