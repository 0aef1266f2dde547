#pragma once

class Message;

// The small rules of a note's detail page that its menus, copies, exports
// and toolbar share. Pure apart from reading the note; GUI thread.

// The note has speaker attribution and timed text that is not blank: the
// speaker view and the speaker entries of the page need both.
bool hasSpeakerTranscript(const Message& note);

// The note has its final transcript and its text is not blank.
bool hasCopyableTranscript(const Message& note);
