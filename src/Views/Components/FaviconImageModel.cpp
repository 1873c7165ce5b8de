#include "Views/Components/FaviconImageModel.h"

#include "Utilities/FaviconContrast.h"
#include "Core/Favicons/FaviconService.h"
#include "Utilities/TextCounting.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

FaviconService* g_service = nullptr;
FaviconService& service() { return g_service ? *g_service : FaviconService::shared(); }

QMutex g_imagesLock;
QHash<QString, QImage>& images()
{
    static QHash<QString, QImage> table;
    return table;
}
std::atomic<quint64> g_nextId{1};

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> given(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); }

} // namespace

FaviconImageModel::FaviconImageModel(QObject* parent) : QObject(parent) {}

FaviconImageModel::~FaviconImageModel()
{
    QMutexLocker lock(&g_imagesLock);
    images().remove(m_imageId);
}

void FaviconImageModel::setService(FaviconService* service) { g_service = service; }

QString FaviconImageModel::effectivePrimaryRaw(const QString& primaryRaw, const QString& fallbackRaw)
{
    return nonEmpty(primaryRaw).value_or(nonEmpty(fallbackRaw).value_or(QString()));
}

QString FaviconImageModel::requestKey() const
{
    return QStringList{effectivePrimaryRaw(m_primaryRaw, m_fallbackRaw), nonEmpty(m_secondaryRaw).value_or(QString()),
                       nonEmpty(m_primaryHost).value_or(QString()), nonEmpty(m_secondaryHost).value_or(QString())}
        .join(u'|');
}

bool FaviconImageModel::hasLookupSource() const { return requestKey() != QLatin1String("|||"); }

void FaviconImageModel::setInput(QString& field, const QString& value)
{
    if (field == value)
        return;
    field = value;
    emit inputsChanged();
    emit imageChanged(); // the monogram follows the names
    scheduleLookup();
}

QString FaviconImageModel::monogram() const
{
    if (!m_image.isNull())
        return QString();
    const QString name = effectivePrimaryRaw(m_primaryRaw, m_fallbackRaw);
    return graphemePrefix(name.isEmpty() ? m_secondaryRaw.trimmed() : name, 1).toUpper();
}

void FaviconImageModel::setIsDark(bool dark)
{
    if (dark == m_isDark)
        return;
    m_isDark = dark;
    emit imageChanged();
}

void FaviconImageModel::setBackgroundColor(const QColor& colour)
{
    if (colour == m_backgroundColor)
        return;
    m_backgroundColor = colour;
    emit imageChanged();
}

void FaviconImageModel::setPanelSolid(const QColor& colour)
{
    if (colour == m_panelSolid)
        return;
    m_panelSolid = colour;
    emit imageChanged();
}

// All inputs set in one go (as QML sets them) make one lookup. What is known
// without the network shows at once.
void FaviconImageModel::scheduleLookup()
{
    const QString key = requestKey();
    if (key == m_lastKey)
        return;
    const std::optional<QString> primary = given(effectivePrimaryRaw(m_primaryRaw, m_fallbackRaw));
    const QImage known = service().cachedOrRawFavicon(primary, given(m_secondaryRaw), given(m_primaryHost),
                                                      given(m_secondaryHost));
    show(known, knownAssetName(primary));
    if (m_lookupScheduled)
        return;
    m_lookupScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_lookupScheduled = false;
        lookup();
    });
}

// The asset behind what the synchronous lookup found, in its order: the
// primary name's asset, the primary host's icon, the secondary name's asset.
QString FaviconImageModel::knownAssetName(const std::optional<QString>& primary) const
{
    if (!service().resolveRawFavicon(primary).isNull())
        return FaviconService::assetName(primary).value_or(QString());
    if (given(m_primaryHost) && !service().cachedOrRawFavicon(std::nullopt, std::nullopt, given(m_primaryHost), std::nullopt).isNull())
        return QString();
    if (!service().resolveRawFavicon(given(m_secondaryRaw)).isNull())
        return FaviconService::assetName(given(m_secondaryRaw)).value_or(QString());
    return QString();
}

void FaviconImageModel::lookup()
{
    const QString key = requestKey();
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    const quint64 generation = ++m_generation;
    if (!hasLookupSource())
        return;
    const std::optional<QString> primary = given(effectivePrimaryRaw(m_primaryRaw, m_fallbackRaw));
    const QImage known = m_image;
    const QString knownAsset = m_assetName;
    QPointer<FaviconImageModel> self(this);
    service()
        .fetchFavicon(primary, given(m_secondaryRaw), given(m_primaryHost), given(m_secondaryHost))
        .then(this, [self, generation, known, knownAsset](const QImage& fetched) {
            // A newer key has taken over: its own lookup decides.
            if (!self || generation != self->m_generation)
                return;
            if (fetched.isNull() || fetched.cacheKey() == known.cacheKey())
                self->show(known, knownAsset);
            else
                self->show(fetched, QString());
        });
}

void FaviconImageModel::show(const QImage& image, const QString& assetName)
{
    if (image.cacheKey() == m_image.cacheKey() && assetName == m_assetName && !m_imageId.isEmpty() == !image.isNull())
        return;
    m_image = image;
    m_assetName = assetName;
    {
        QMutexLocker lock(&g_imagesLock);
        images().remove(m_imageId);
        m_imageId = image.isNull() ? QString() : QString::number(g_nextId++);
        if (!image.isNull())
            images().insert(m_imageId, image);
    }
    emit imageChanged();
}

void FaviconImageModel::setTintColor(const QColor& colour)
{
    if (colour == m_tintColor)
        return;
    m_tintColor = colour;
    emit imageChanged();
}

void FaviconImageModel::setCornerFraction(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerFraction))
        return;
    m_cornerFraction = radius;
    emit imageChanged();
}

QUrl FaviconImageModel::source() const
{
    if (m_imageId.isEmpty())
        return QUrl();
    QUrlQuery query;
    if (silhouette())
        query.addQueryItem(QStringLiteral("tint"), m_tintColor.name(QColor::HexArgb));
    query.addQueryItem(QStringLiteral("radius"), QString::number(m_cornerFraction));
    return QUrl(QStringLiteral("image://favicon/") + m_imageId + u'?' + query.toString(QUrl::FullyEncoded));
}

bool FaviconImageModel::silhouette() const
{
    if (m_image.isNull())
        return false;
    if (FaviconContrast::isAlwaysSilhouette(m_assetName))
        return true;
    if (!m_isDark)
        return false;
    const QColor base = m_panelSolid;
    return FaviconContrast::shouldTint(m_image, m_backgroundColor.isValid() ? m_backgroundColor : base, base);
}

QImage FaviconImageModel::imageForId(const QString& id)
{
    QMutexLocker lock(&g_imagesLock);
    return images().value(id);
}

QImage FaviconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype at = id.indexOf(u'?');
    const QUrlQuery query(at < 0 ? QString() : id.mid(at + 1));
    QImage source = FaviconImageModel::imageForId(at < 0 ? id : id.left(at));
    if (source.isNull()) {
        if (size)
            *size = QSize();
        return source;
    }
    const QSize side = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : source.size();
    QImage image(side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The corner radius as a fraction of the side.
        const qreal radius = query.queryItemValue(QStringLiteral("radius")).toDouble() * side.width();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(side)), radius, radius);
        painter.setClipPath(clip);
        const QSize fitted = source.size().scaled(side, Qt::KeepAspectRatio);
        const QRect target(QPoint((side.width() - fitted.width()) / 2, (side.height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, source);
        if (const QString tint = query.queryItemValue(QStringLiteral("tint"), QUrl::FullyDecoded); !tint.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), QColor(tint));
        }
    }
    if (size)
        *size = image.size();
    return image;
}
