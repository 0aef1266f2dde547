#pragma once

#include "EditableSubtitleSegment.h"
#include "EditableSubtitleTimeline.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

// A cue's text cut into chunks of bounded display width for the video's
// subtitle overlay; the chunks share the cue's span equally. Computed once
// per load or save, so a player time update does no text work. Pure; any
// thread.

// The width the page cuts its cues to.
inline constexpr int kSubtitlePlaybackChunkWidth = 64;

using SubtitlePlaybackChunkMap = QHash<QUuid, QStringList>;

// Whether a character (one grapheme cluster) holds a scalar above U+2E7F,
// where the CJK blocks and everything after them count double.
bool containsWideScalar(QStringView character);
// The sum over the text's characters of 2 for a wide one and 1 otherwise.
int subtitleDisplayWidth(QStringView text);
// The word alone when it fits, else pieces filled up to the limit.
QStringList splitPlaybackWord(QStringView word, int widthLimit);
// The text with its blank runs collapsed, packed word by word into chunks no
// wider than the limit (8 for a limit below 9); none for a blank text.
QStringList makePlaybackChunks(const QString& text, int widthLimit);
// The chunk of the cue shown at t.
QString playbackChunk(const QStringList& chunks, const EditableSubtitleSegment& segment, double t);
// The subtitle shown at t, or none between cues.
std::optional<QString> subtitleText(double t, const QList<EditableSubtitleSegment>& segments,
                                    const EditableSubtitleTimeline& timeline,
                                    const SubtitlePlaybackChunkMap& playbackChunksBySegmentID);
// One entry a cue id, each cut to kSubtitlePlaybackChunkWidth.
SubtitlePlaybackChunkMap makePlaybackChunkMap(const QList<EditableSubtitleSegment>& segments);
