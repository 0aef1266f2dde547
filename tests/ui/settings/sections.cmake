# The General, Transcription, Behavior and Recording sections.
