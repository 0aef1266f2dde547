/*
 * Searches for the apertium program at construction and keeps the answer.
 */
#include "platform/os/LinuxOsFeatures.h"

#include "platform/translation/ApertiumProgram.h"

LinuxOsFeatures::LinuxOsFeatures() : m_translationAvailable(!apertiumProgramOnPath().isEmpty()) {}
