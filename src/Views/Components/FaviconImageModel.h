#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>

#include <optional>
#include <QtQml/qqmlregistration.h>

class FaviconService;

// The state of one icon view: shows at once what the icon service knows
// without the network, then asks it to fetch and shows a better icon when
// one arrives; a monogram of the name stands in while there is none. In the
// dark theme a dark glyph on transparency is drawn as a silhouette in the
// primary text colour.
class FaviconImageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString primaryRaw READ primaryRaw WRITE setPrimaryRaw NOTIFY inputsChanged)
    Q_PROPERTY(QString secondaryRaw READ secondaryRaw WRITE setSecondaryRaw NOTIFY inputsChanged)
    Q_PROPERTY(QString primaryHost READ primaryHost WRITE setPrimaryHost NOTIFY inputsChanged)
    Q_PROPERTY(QString secondaryHost READ secondaryHost WRITE setSecondaryHost NOTIFY inputsChanged)
    Q_PROPERTY(QString fallbackRaw READ fallbackRaw WRITE setFallbackRaw NOTIFY inputsChanged)
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY imageChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY imageChanged)
    Q_PROPERTY(QColor panelSolid READ panelSolid WRITE setPanelSolid NOTIFY imageChanged)
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor NOTIFY imageChanged)
    // The corner radius over the side of the square.
    Q_PROPERTY(qreal cornerFraction READ cornerFraction WRITE setCornerFraction NOTIFY imageChanged)
    // The image as the view draws it: tinted when a silhouette, corners rounded.
    Q_PROPERTY(QUrl source READ source NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool silhouette READ silhouette NOTIFY imageChanged)
    // The first letter of the name, drawn in place of an icon none was found for.
    Q_PROPERTY(QString monogram READ monogram NOTIFY imageChanged)
    Q_PROPERTY(QString requestKey READ requestKey NOTIFY inputsChanged)
public:
    explicit FaviconImageModel(QObject* parent = nullptr);
    ~FaviconImageModel() override;

    // The service the views ask; the shared one unless a test sets another.
    static void setService(FaviconService* service);

    QString primaryRaw() const { return m_primaryRaw; }
    void setPrimaryRaw(const QString& v) { setInput(m_primaryRaw, v); }
    QString secondaryRaw() const { return m_secondaryRaw; }
    void setSecondaryRaw(const QString& v) { setInput(m_secondaryRaw, v); }
    QString primaryHost() const { return m_primaryHost; }
    void setPrimaryHost(const QString& v) { setInput(m_primaryHost, v); }
    QString secondaryHost() const { return m_secondaryHost; }
    void setSecondaryHost(const QString& v) { setInput(m_secondaryHost, v); }
    QString fallbackRaw() const { return m_fallbackRaw; }
    void setFallbackRaw(const QString& v) { setInput(m_fallbackRaw, v); }
    bool isDark() const { return m_isDark; }
    void setIsDark(bool dark);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);
    QColor panelSolid() const { return m_panelSolid; }
    void setPanelSolid(const QColor& colour);

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& colour);
    qreal cornerFraction() const { return m_cornerFraction; }
    void setCornerFraction(qreal radius);
    QUrl source() const;
    bool hasImage() const { return !m_image.isNull(); }
    bool silhouette() const;
    QString monogram() const;
    QImage image() const { return m_image; }
    // The trimmed primary (or fallback), secondary raw names and hosts joined by "|".
    QString requestKey() const;
    bool hasLookupSource() const;
    static QString effectivePrimaryRaw(const QString& primaryRaw, const QString& fallbackRaw);

    // The image of a source id, for the "favicon" image provider.
    static QImage imageForId(const QString& id);

signals:
    void inputsChanged();
    void imageChanged();

private:
    void setInput(QString& field, const QString& value);
    void scheduleLookup();
    void lookup();
    void show(const QImage& image, const QString& assetName);
    QString knownAssetName(const std::optional<QString>& primary) const;

    QString m_primaryRaw, m_secondaryRaw, m_primaryHost, m_secondaryHost, m_fallbackRaw;
    bool m_isDark = false;
    QColor m_backgroundColor;
    QColor m_panelSolid;
    QColor m_tintColor;
    qreal m_cornerFraction = 0;
    QImage m_image;
    QString m_assetName;
    QString m_imageId;
    QString m_lastKey;
    bool m_lookupScheduled = false;
    quint64 m_generation = 0;
};

class FaviconImageProvider : public QQuickImageProvider {
public:
    FaviconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
