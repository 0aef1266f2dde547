/*
 * Gives QML a fixed set of display strings through one object that the QML engine creates the
 * first time it is used. Every text without an argument is a Q_PROPERTY backed by a const getter
 * of the same name, so a binding reads it like a plain value. The properties are CONSTANT and have
 * no notify signal: a binding reads the text once and is not told of a later change, so a getter
 * has to return the same text for as long as the object lives. The one text that depends on data,
 * the remove label, is an invokable function instead, and a binding that calls it runs again when
 * the word it passes changes.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The localised texts of the vocabulary page for QML: those its building
// blocks say themselves (placeholders, button labels) and the page's own.
class VocabularyTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString findPlaceholder READ findPlaceholder CONSTANT)
    Q_PROPERTY(QString replacePlaceholder READ replacePlaceholder CONSTANT)
    Q_PROPERTY(QString moveUpLabel READ moveUpLabel CONSTANT)
    Q_PROPERTY(QString moveDownLabel READ moveDownLabel CONSTANT)
    Q_PROPERTY(QString deleteRuleLabel READ deleteRuleLabel CONSTANT)
    Q_PROPERTY(QString okText READ okText CONSTANT)
    Q_PROPERTY(QString wordsTitle READ wordsTitle CONSTANT)
    Q_PROPERTY(QString importLabel READ importLabel CONSTANT)
    Q_PROPERTY(QString exportLabel READ exportLabel CONSTANT)
    Q_PROPERTY(QString addPlaceholder READ addPlaceholder CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString clearSearchLabel READ clearSearchLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString noResultsText READ noResultsText CONSTANT)
    Q_PROPERTY(QString descriptionText READ descriptionText CONSTANT)
    Q_PROPERTY(QString virevidOnlyText READ virevidOnlyText CONSTANT)
    Q_PROPERTY(QString formatNoteText READ formatNoteText CONSTANT)
    Q_PROPERTY(QString rulesTitle READ rulesTitle CONSTANT)
    Q_PROPERTY(QString rulesDescription READ rulesDescription CONSTANT)
    Q_PROPERTY(QString draftNotice READ draftNotice CONSTANT)
    Q_PROPERTY(QString addRuleLabel READ addRuleLabel CONSTANT)
    Q_PROPERTY(QString rulesEmptyText READ rulesEmptyText CONSTANT)
    Q_PROPERTY(QString orderNote READ orderNote CONSTANT)
    Q_PROPERTY(QString previewTitle READ previewTitle CONSTANT)
    Q_PROPERTY(QString previewPlaceholder READ previewPlaceholder CONSTANT)
    Q_PROPERTY(QString tipsTitle READ tipsTitle CONSTANT)
    Q_PROPERTY(QString tipNames READ tipNames CONSTANT)
    Q_PROPERTY(QString tipNamesDescription READ tipNamesDescription CONSTANT)
    Q_PROPERTY(QString tipTechnical READ tipTechnical CONSTANT)
    Q_PROPERTY(QString tipTechnicalDescription READ tipTechnicalDescription CONSTANT)
    Q_PROPERTY(QString tipBrands READ tipBrands CONSTANT)
    Q_PROPERTY(QString tipBrandsDescription READ tipBrandsDescription CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)
    Q_PROPERTY(QString wordLimitTitle READ wordLimitTitle CONSTANT)
    Q_PROPERTY(QString wordLimitMessage READ wordLimitMessage CONSTANT)
    Q_PROPERTY(QString addWordLabel READ addWordLabel CONSTANT)
public:
    // The default argument matters: for a QML_SINGLETON without a create() function the engine
    // builds the instance itself and needs a constructor it can call with no arguments.
    explicit VocabularyTexts(QObject* parent = nullptr);

    // The getters from here to addWordLabel are reached from QML only through the READ entries
    // above, as they are neither slots nor invokable. A new text therefore needs both its
    // Q_PROPERTY line and its getter: without the property QML reads undefined, and a READ name
    // with no matching getter stops the generated meta-object code from compiling.
    QString findPlaceholder() const;
    QString replacePlaceholder() const;
    QString moveUpLabel() const;
    QString moveDownLabel() const;
    QString deleteRuleLabel() const;
    QString okText() const;
    QString wordsTitle() const;
    QString importLabel() const;
    QString exportLabel() const;
    QString addPlaceholder() const;
    QString searchPlaceholder() const;
    QString clearSearchLabel() const;
    QString emptyText() const;
    QString noResultsText() const;
    QString descriptionText() const;
    QString virevidOnlyText() const;
    QString formatNoteText() const;
    QString rulesTitle() const;
    QString rulesDescription() const;
    QString draftNotice() const;
    QString addRuleLabel() const;
    QString rulesEmptyText() const;
    QString orderNote() const;
    QString previewTitle() const;
    QString previewPlaceholder() const;
    QString tipsTitle() const;
    QString tipNames() const;
    QString tipNamesDescription() const;
    QString tipTechnical() const;
    QString tipTechnicalDescription() const;
    QString tipBrands() const;
    QString tipBrandsDescription() const;
    QString warningText() const;
    QString wordLimitTitle() const;
    QString wordLimitMessage() const;
    QString addWordLabel() const;
    // What the screen reader says for a capsule's remove button: "Delete, <word>".
    Q_INVOKABLE QString removeWordLabel(const QString& word) const;
};
