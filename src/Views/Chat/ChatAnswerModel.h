#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One assistant answer as the transcript lays it out: text blocks cut into
// prose, quotes, code cards, tables and rules, and chart blocks as chart
// data. Rebuilt when the text or the appearance changes.
class ChatAnswerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY blocksChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY blocksChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)

public:
    explicit ChatAnswerModel(QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    const QVariantList& blocks() const { return m_blocks; }

    // The copy button of a code card: the code without surrounding blank lines.
    Q_INVOKABLE void copyCode(const QString& code) const;
    // A clicked link: http, https and mailto open in their application, a
    // link without a scheme opens as https; anything else is refused. True
    // when the link was handed on to be opened.
    Q_INVOKABLE bool openLink(const QString& link) const;

signals:
    void blocksChanged();

private:
    void rebuild();

    QString m_text;
    bool m_dark = false;
    QVariantList m_blocks;
};
