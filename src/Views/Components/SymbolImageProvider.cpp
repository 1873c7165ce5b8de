#include "Views/Components/SymbolImageProvider.h"

#include "Platform/Logging.h"
#include "Utilities/SymbolNames.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::render(const QString& symbolName, const QColor& color, const QSize& size)
{
    const std::optional<QString> file = SymbolNames::iconFile(symbolName);
    if (!file) {
        qCWarning(lcViews, "[Symbols] No icon for the symbol name \"%s\"", qPrintable(symbolName));
        return QImage();
    }
    QSvgRenderer renderer(SymbolNames::resourcePath(*file));
    if (!renderer.isValid()) {
        qCWarning(lcViews, "[Symbols] The icon file %s cannot be read", qPrintable(*file));
        return QImage();
    }
    QImage image(size.isValid() && !size.isEmpty() ? size : QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The icons are drawn in one colour: give them the one asked for.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::black));
    return image;
}

namespace {
// Drawings kept at most; the icon set has a few hundred symbols, each a few
// kilobytes at the sizes the views ask for.
constexpr qsizetype kDrawingsKept = 512;
} // namespace

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString key = id + QLatin1Char('@') + QString::number(requestedSize.width()) + QLatin1Char('x')
                        + QString::number(requestedSize.height());
    QImage image;
    {
        QMutexLocker lock(&m_mutex);
        image = m_drawn.value(key);
    }
    if (image.isNull()) {
        const qsizetype query = id.indexOf(u'?');
        const QString name = query < 0 ? id : id.left(query);
        const QUrlQuery items(query < 0 ? QString() : id.mid(query + 1));
        const QColor color(items.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
        image = render(name, color, requestedSize);
        QMutexLocker lock(&m_mutex);
        ++m_renders;
        if (!image.isNull()) {
            if (m_drawn.size() >= kDrawingsKept)
                m_drawn.clear();
            m_drawn.insert(key, image);
        }
    }
    if (size)
        *size = image.size();
    return image;
}

int SymbolImageProvider::renderCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_renders;
}
