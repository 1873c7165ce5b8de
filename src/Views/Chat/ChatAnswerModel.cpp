#include "Views/Chat/ChatAnswerModel.h"

#include "Core/Chat/ChatContentParser.h"
#include "Models/Chat/ChatChartModel.h"
#include "Models/Chat/ChatMarkdownDocument.h"
#include "Models/Markdown/SafeMarkdown.h"
#include "Platform/DesktopOpener.h"
#include "Views/Components/ThemeSingleton.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>

ChatAnswerModel::ChatAnswerModel(QObject* parent) : QObject(parent) {}

void ChatAnswerModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

void ChatAnswerModel::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
}

void ChatAnswerModel::rebuild()
{
    const QVariantMap palette = ThemeSingleton::instance().palette(m_dark);
    auto colour = [&](const char* name) {
        const QColor c = palette.value(QString::fromLatin1(name)).value<QColor>();
        return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    };
    const ChatMarkdownColors colors{colour("textPrimary"), colour("textSecondary"), colour("accentText"), colour("chatCodeFill")};
    m_blocks.clear();
    for (const ChatContentBlock& block : ChatContentParser::blocks(m_text)) {
        if (block.chart) {
            QVariantMap chart = ChatChartModel::viewData(*block.chart);
            m_blocks.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("chart")}, {QStringLiteral("chart"), chart}});
            continue;
        }
        for (const ChatMarkdownBlock& piece : ChatMarkdownDocument::blocks(*block.text, colors)) {
            static const char* const kinds[] = {"prose", "quote", "code", "table", "rule"};
            QVariantList rows;
            for (const QStringList& row : piece.rows)
                rows.append(row);
            m_blocks.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kinds[int(piece.kind)])},
                                        {QStringLiteral("html"), piece.html},
                                        {QStringLiteral("languageLabel"), piece.languageLabel()},
                                        {QStringLiteral("code"), piece.code},
                                        {QStringLiteral("rows"), rows}});
        }
    }
    emit blocksChanged();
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
        qInfo().noquote() << "[ChatView] Blocked unsupported URL:" << link;
        return false;
    }
    // Handled at once; a failure to open is only written to the log.
    const QString shown = url->toString(QUrl::FullyEncoded);
    const auto failed = [shown](const QString& reason) {
        qInfo().noquote() << QStringLiteral("[ChatView] Failed opening URL %1: %2").arg(shown, reason);
    };
    if (!DesktopOpener::open(*url, failed))
        failed(QStringLiteral("no program opens web addresses"));
    return true;
}
