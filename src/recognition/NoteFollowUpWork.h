#pragma once

// The work a committed transcript starts: its title and its translation.
class NoteFollowUpWork {
public:
    virtual ~NoteFollowUpWork() = default;
};

class NullNoteFollowUpWork final : public NoteFollowUpWork {};
