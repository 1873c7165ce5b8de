#pragma once

#include "Views/Chat/ChatTranscriptListModel.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One assistant answer as the transcript lays it out: text blocks cut into
// prose, quotes, code cards, tables and rules, chart blocks as chart data,
// and a plain note where the answer's budgets (ChatAnswerLimits) cut it. The
// blocks are built on a worker, one build at a time: a text that changes
// while one runs is built next, from the newest text, after the running one
// is shown. Blocks that did not change keep their items, so a streaming
// answer lays out again only what grew.
class ChatAnswerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // How many characters of the answer followed `text` and were not handed
    // over (ChatAnswerLayout::handedOver).
    Q_PROPERTY(qint64 omittedCharacters READ omittedCharacters WRITE setOmittedCharacters NOTIFY textChanged)
    // One row per block: {"id", "kind", …} (ChatTranscriptListModel's "row").
    Q_PROPERTY(QObject* blocks READ blocksModel CONSTANT)

public:
    explicit ChatAnswerModel(QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    qint64 omittedCharacters() const { return m_omitted; }
    void setOmittedCharacters(qint64 count);
    QObject* blocksModel() { return &m_blocks; }
    const ChatTranscriptListModel& blockList() const { return m_blocks; }
    bool isBuilding() const { return m_building; }

    // The copy button of a code card: the code without surrounding blank lines.
    Q_INVOKABLE void copyCode(const QString& code) const;
    // A clicked link: http, https and mailto open in their application, a
    // link without a scheme opens as https; anything else is refused. True
    // when the link was handed on to be opened.
    Q_INVOKABLE bool openLink(const QString& link) const;

signals:
    void textChanged();
    void darkChanged();
    // The blocks of the newest text and appearance are in place.
    void blocksBuilt();

private:
    void rebuild();

    QString m_text;
    qint64 m_omitted = 0;
    bool m_dark = false;
    ChatTranscriptListModel m_blocks;
    bool m_building = false;
    bool m_stale = false; // the text or appearance changed since the running build began
};
