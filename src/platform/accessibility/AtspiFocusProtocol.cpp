#include "platform/accessibility/AtspiFocusProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QJsonObject> parseObject(QByteArrayView line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray lineOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void putText(QJsonObject& object, const QString& key, const std::optional<QString>& text) {
    if (text)
        object.insert(key, *text);
}

std::optional<QString> takeText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

QByteArray focusQuestionLine(const FocusQuestion& question) {
    const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(question.deadline.time_since_epoch());
    return lineOf({{u"question"_s, static_cast<qint64>(question.id)},
                   {u"processID"_s, question.processID},
                   {u"deadline"_s, static_cast<qint64>(deadline.count())}});
}

std::optional<FocusQuestion> parseFocusQuestion(QByteArrayView line) {
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object || !object->value(u"question"_s).isDouble() || !object->value(u"processID"_s).isDouble() ||
        !object->value(u"deadline"_s).isDouble())
        return std::nullopt;
    FocusQuestion question;
    question.id = static_cast<quint64>(object->value(u"question"_s).toInteger());
    question.processID = static_cast<qint32>(object->value(u"processID"_s).toInteger());
    question.deadline = std::chrono::steady_clock::time_point(
        std::chrono::milliseconds(object->value(u"deadline"_s).toInteger()));
    return question;
}

QByteArray focusAnswerLine(const FocusAnswer& answer) {
    QJsonObject object{{u"answer"_s, static_cast<qint64>(answer.id)}};
    if (const std::optional<FocusedElement>& element = answer.element) {
        object.insert(u"busName"_s, element->busName);
        object.insert(u"path"_s, element->path);
        putText(object, u"role"_s, element->role);
        putText(object, u"identifier"_s, element->identifier);
        if (element->position && element->size) {
            object.insert(u"x"_s, element->position->x());
            object.insert(u"y"_s, element->position->y());
            object.insert(u"width"_s, element->size->width());
            object.insert(u"height"_s, element->size->height());
        }
    }
    return lineOf(object);
}

std::optional<FocusAnswer> parseFocusAnswer(QByteArrayView line) {
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object || !object->value(u"answer"_s).isDouble())
        return std::nullopt;
    FocusAnswer answer;
    answer.id = static_cast<quint64>(object->value(u"answer"_s).toInteger());
    const std::optional<QString> busName = takeText(*object, u"busName"_s);
    const std::optional<QString> path = takeText(*object, u"path"_s);
    if (!busName || !path)
        return answer;
    FocusedElement element;
    element.busName = *busName;
    element.path = *path;
    element.role = takeText(*object, u"role"_s);
    element.identifier = takeText(*object, u"identifier"_s);
    const QJsonValue x = object->value(u"x"_s), y = object->value(u"y"_s);
    const QJsonValue width = object->value(u"width"_s), height = object->value(u"height"_s);
    if (x.isDouble() && y.isDouble() && width.isDouble() && height.isDouble()) {
        element.position = QPointF(x.toDouble(), y.toDouble());
        element.size = QSizeF(width.toDouble(), height.toDouble());
    }
    answer.element = std::move(element);
    return answer;
}
