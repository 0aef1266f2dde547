# The detail page's exports: transcript formats, subtitles and the audio.
