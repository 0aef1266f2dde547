#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What one row of the video page's cue list draws, from the row's inputs:
// its time label, the colours of its text with the playing band and the
// search marks (two shades: the selected match and the others) in the form
// the kit's transcript view takes, its hover fill and pencil, whether Save
// is enabled, and what the screen reader is offered. One per row, made by
// the row's view. GUI thread.
class SubtitleSegmentEditRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(double startTime READ startTime WRITE setStartTime NOTIFY changed)
    Q_PROPERTY(double endTime READ endTime WRITE setEndTime NOTIFY changed)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing WRITE setIsEditing NOTIFY changed)
    Q_PROPERTY(bool isHovered READ isHovered WRITE setIsHovered NOTIFY changed)
    // The keyboard is on the row or its pencil: the pencil shows as it does
    // under the pointer, so that Tab reaches it.
    Q_PROPERTY(bool hasKeyboardFocus READ hasKeyboardFocus WRITE setHasKeyboardFocus NOTIFY changed)
    // The search's matches in the text: {start, end, isCurrent} in UTF-16
    // code units (VideoTranscriptSearch::marksFor, which marks one current
    // only on the cue of the selected match).
    Q_PROPERTY(QVariantList marks READ marks WRITE setMarks NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QString editedText READ editedText WRITE setEditedText NOTIFY changed)

    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
    // The colours come as variants holding a QColor: this module has no
    // declared colour type for the QML tools.
    Q_PROPERTY(QVariant textColor READ textColorValue NOTIFY changed)
    // For the transcript view, in user-perceived characters: the band over
    // the whole text of the playing cue, the ordinary marks, the current one.
    Q_PROPERTY(QVariantMap playbackRange READ playbackRange NOTIFY changed)
    Q_PROPERTY(QVariantList searchMarks READ searchMarks NOTIFY changed)
    Q_PROPERTY(QVariantList currentSearchMarks READ currentSearchMarks NOTIFY changed)
    Q_PROPERTY(QVariant currentSearchMarkColor READ currentSearchMarkColorValue NOTIFY changed)
    // Unset (an invalid colour) without marks.
    Q_PROPERTY(QVariant searchMarkTextColor READ searchMarkTextColorValue NOTIFY changed)
    Q_PROPERTY(bool showsHoverFill READ showsHoverFill NOTIFY changed)
    Q_PROPERTY(bool showsEditButton READ showsEditButton NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool accessibleButton READ accessibleButton NOTIFY changed)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)
    // {id, name}: "editSubtitle" while not editing, none while editing.
    Q_PROPERTY(QVariantList accessibleActions READ accessibleActions NOTIFY changed)
    Q_PROPERTY(QString editSubtitleText READ editSubtitleText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)

public:
    static constexpr const char* kEditActionId = "editSubtitle";

    explicit SubtitleSegmentEditRowModel(QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    double startTime() const { return m_startTime; }
    void setStartTime(double seconds);
    double endTime() const { return m_endTime; }
    void setEndTime(double seconds);
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool editing);
    bool isHovered() const { return m_isHovered; }
    void setIsHovered(bool hovered);
    bool hasKeyboardFocus() const { return m_hasKeyboardFocus; }
    void setHasKeyboardFocus(bool focused);
    const QVariantList& marks() const { return m_marks; }
    void setMarks(const QVariantList& marks);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    const QString& editedText() const { return m_editedText; }
    void setEditedText(const QString& text);

    QString timeLabel() const;
    QColor textColor() const { return m_textColor; }
    QVariantMap playbackRange() const { return m_playbackRange; }
    QVariantList searchMarks() const { return m_searchMarks; }
    QVariantList currentSearchMarks() const { return m_currentSearchMarks; }
    QColor currentSearchMarkColor() const;
    QColor searchMarkTextColor() const { return m_searchMarkTextColor; }
    bool showsHoverFill() const;
    bool showsEditButton() const;
    bool canSave() const;
    bool accessibleButton() const;
    QString accessibleLabel() const;
    QVariantList accessibleActions() const;
    QVariant textColorValue() const { return m_textColor; }
    QVariant currentSearchMarkColorValue() const { return currentSearchMarkColor(); }
    QVariant searchMarkTextColorValue() const { return m_searchMarkTextColor; }
    QString editSubtitleText() const;
    QString cancelText() const;
    QString saveText() const;

Q_SIGNALS:
    void changed();
    // The row turned (or was made) editing: on the next turn of the event
    // loop, once its editor is there, the view puts the keyboard in it.
    void focusEditorRequested();

private:
    template <typename T>
    void assign(T& field, const T& value);
    // The text's colours and marks, again after a change of what they read.
    void restyle();

    QString m_text;
    double m_startTime = 0;
    double m_endTime = 0;
    bool m_isActive = false;
    bool m_isEditing = false;
    bool m_isHovered = false;
    bool m_hasKeyboardFocus = false;
    QVariantList m_marks;
    bool m_dark = false;
    QString m_editedText;

    QColor m_textColor;
    QVariantMap m_playbackRange;
    QVariantList m_searchMarks;
    QVariantList m_currentSearchMarks;
    QColor m_searchMarkTextColor;
};
