#include "ui/hud/FloatingRecorderViewModel.h"

#include <utility>

FloatingRecorderViewModel::FloatingRecorderViewModel(FloatingRecorderContent content,
                                                     FloatingAudioLevelState& levelState,
                                                     VoiceTypingLiveText* liveText, QObject* parent)
    : QObject(parent), m_content(std::move(content)), m_levelState(levelState), m_liveText(liveText) {}
