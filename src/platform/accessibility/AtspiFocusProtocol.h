#pragma once

#include "platform/accessibility/FocusedElements.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <optional>

// The lines between AtspiFocusedElements and its helper program, one JSON
// object a line. A question names the process and its deadline on the
// monotonic clock, which both processes share; an answer carries the
// question's number and the element, when there is one. Every other line the
// helper prints is a log line of its own.
struct FocusQuestion {
    quint64 id = 0;
    qint32 processID = 0;
    std::chrono::steady_clock::time_point deadline;
};

struct FocusAnswer {
    quint64 id = 0;
    std::optional<FocusedElement> element;
};

QByteArray focusQuestionLine(const FocusQuestion& question);
std::optional<FocusQuestion> parseFocusQuestion(QByteArrayView line);
QByteArray focusAnswerLine(const FocusAnswer& answer);
// Empty for a line that is no answer.
std::optional<FocusAnswer> parseFocusAnswer(QByteArrayView line);
