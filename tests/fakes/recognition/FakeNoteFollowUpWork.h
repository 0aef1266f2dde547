#pragma once

#include "recognition/NoteFollowUpWork.h"

class FakeNoteFollowUpWork final : public NoteFollowUpWork {};
