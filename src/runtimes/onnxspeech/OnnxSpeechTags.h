#pragma once

#include <QString>
#include <QStringList>

// A model's answer split into its words and its special tokens ("<|en|>",
// "<|NEUTRAL|>", "<|im_end|>"), which the library may leave in the text.
struct TaggedText {
    QString text;
    // In the order they stood, each with its brackets.
    QStringList tags;
};

TaggedText splitModelTags(const QString& text);
// "<|en|>" gives "en"; a name without brackets is taken as it is.
QString tagName(const QString& tag);
