#include "Views/Chat/ChatAnswerModel.h"

#include "Platform/Logging.h"
#include "Core/Chat/ChatContentParser.h"
#include "Models/Chat/ChatAnswerLayout.h"
#include "Models/Chat/ChatChartModel.h"
#include "Models/Markdown/SafeMarkdown.h"
#include "Platform/DesktopOpener.h"
#include "Views/Components/ThemeSingleton.h"

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

// The rows of an answer's parts. A row's id is its place and kind, so a
// block that only grew keeps its item.
QList<QVariantMap> blockRows(const QList<ChatAnswerPart>& parts)
{
    static const char* const kinds[] = {"prose", "quote", "code", "table", "rule"};
    QList<QVariantMap> rows;
    rows.reserve(parts.size());
    for (const ChatAnswerPart& part : parts) {
        QVariantMap row;
        switch (part.kind) {
        case ChatAnswerPart::Kind::chart:
            row = {{QStringLiteral("kind"), QStringLiteral("chart")}, {QStringLiteral("chart"), ChatChartModel::viewData(*part.chart)}};
            break;
        case ChatAnswerPart::Kind::note:
            row = {{QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("note"), part.note}};
            break;
        case ChatAnswerPart::Kind::markdown: {
            const ChatMarkdownBlock& piece = part.markdown;
            QVariantList cells;
            for (const QStringList& cellRow : piece.rows)
                cells.append(cellRow);
            row = {{QStringLiteral("kind"), QString::fromLatin1(kinds[int(piece.kind)])},
                   {QStringLiteral("html"), piece.html},
                   {QStringLiteral("languageLabel"), piece.languageLabel()},
                   {QStringLiteral("code"), piece.code},
                   {QStringLiteral("rows"), cells}};
            break;
        }
        }
        row.insert(QStringLiteral("id"), QString::number(rows.size()) + QLatin1Char(':') + row.value(QStringLiteral("kind")).toString());
        rows.append(row);
    }
    return rows;
}

} // namespace

ChatAnswerModel::ChatAnswerModel(QObject* parent) : QObject(parent) {}

void ChatAnswerModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    rebuild();
}

void ChatAnswerModel::setOmittedCharacters(qint64 count)
{
    if (count == m_omitted)
        return;
    m_omitted = count;
    emit textChanged();
    rebuild();
}

void ChatAnswerModel::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    rebuild();
}

void ChatAnswerModel::rebuild()
{
    if (m_building) {
        m_stale = true;
        return;
    }
    m_building = true;
    m_stale = false;
    const QVariantMap palette = ThemeSingleton::instance().palette(m_dark);
    auto colour = [&](const char* name) {
        const QColor c = palette.value(QString::fromLatin1(name)).value<QColor>();
        return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    };
    const ChatMarkdownColors colors{colour("textPrimary"), colour("textSecondary"), colour("accentText"), colour("chatCodeFill")};
    const QPointer<ChatAnswerModel> self(this);
    QThreadPool::globalInstance()->start([source = ChatAnswerSource{m_text, m_omitted}, colors, self] {
        QList<QVariantMap> rows = blockRows(ChatAnswerLayout::parts(source, colors));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, rows = std::move(rows)] {
                if (!self)
                    return;
                self->m_building = false;
                self->m_blocks.setRows(rows);
                if (self->m_stale)
                    self->rebuild();
                else
                    emit self->blocksBuilt();
            },
            Qt::QueuedConnection);
    });
}

void ChatAnswerModel::copyCode(const QString& code) const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(code.trimmed());
}

bool ChatAnswerModel::openLink(const QString& link) const
{
    const auto url = SafeMarkdown::normalizedExternalUrl(link);
    if (!url) {
        qCInfo(lcViews).noquote() << "[ChatView] Blocked unsupported URL:" << link;
        return false;
    }
    // Handled at once; a failure to open is only written to the log.
    const QString shown = url->toString(QUrl::FullyEncoded);
    const auto failed = [shown](const QString& reason) {
        qCInfo(lcViews).noquote() << QStringLiteral("[ChatView] Failed opening URL %1: %2").arg(shown, reason);
    };
    if (!DesktopOpener::open(*url, failed))
        failed(QStringLiteral("no program opens web addresses"));
    return true;
}
