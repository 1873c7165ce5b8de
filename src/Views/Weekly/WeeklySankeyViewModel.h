#pragma once

#include "Models/Weekly/WeeklySankeyModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

class Clock;
class WeeklyDashboardLoader;

// The Weekly tab's Sankey section: the laid-out diagram of the week's
// snapshot (or of a sample dataset when there is none) in points of the card,
// with the hovered and pinned node and the highlight that follows from them.
class WeeklySankeyViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString seedLabel READ seedLabel NOTIFY layoutChanged)
    Q_PROPERTY(QString dataset READ dataset NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList flows READ flows NOTIFY layoutChanged)
    Q_PROPERTY(QString activeId READ activeIdText NOTIFY highlightChanged)
    Q_PROPERTY(QVariantList underlays READ underlays NOTIFY layoutChanged)
    Q_PROPERTY(QString pinnedId READ pinnedId NOTIFY highlightChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)

public:
    // `clock` gives the current week (the system's when none).
    explicit WeeklySankeyViewModel(const Clock* clock = nullptr, QObject* parent = nullptr);

    // The week's snapshots come from `loader`; until its first load the
    // section shows the loader's empty week.
    void setLoader(WeeklyDashboardLoader* loader);
    void setSnapshot(const std::optional<WeeklySankeySnapshot>& snapshot);

    double width() const { return m_width; }
    void setWidth(double width);
    double cardHeight() const { return m_width * kSankeyCanvasHeight / kSankeyCanvasWidth; }
    QString seedLabel() const { return m_model.seedLabel; }
    QString dataset() const { return m_dataset; }
    QVariantList nodes() const;
    QVariantList flows() const;
    QVariantList underlays() const;
    QString pinnedId() const { return m_pinned.value_or(QString()); }
    bool isLoading() const;
    const WeeklySankeyModel& model() const { return m_model; }
    std::optional<QString> activeId() const { return m_pinned ? m_pinned : m_hovered; }
    QString activeIdText() const { return activeId().value_or(QString()); }

    // The highlight for an active node id ("" for none): 1 or 0.25 for a
    // node, 1 or 0.12 for the ribbon at `index` of `flows`.
    Q_INVOKABLE double nodeOpacity(const QString& id, const QString& active) const;
    Q_INVOKABLE double flowAlpha(int index, const QString& active) const;
    // The weekly page's colours (title, text, secondaryText, swatchNeutral,
    // cardFill, cardBorder) for the appearance.
    Q_INVOKABLE QVariantMap palette(bool isDark) const;

    // Reads the current week again.
    Q_INVOKABLE void refresh();
    // Pointer over the card at (x, y) in points, or gone (hoverEnded).
    Q_INVOKABLE void hoverAt(double x, double y);
    Q_INVOKABLE void hoverEnded();
    // A click on the card's empty space or on a ribbon.
    Q_INVOKABLE void clickAt(double x, double y);
    // Pointer over a node's bar or label.
    Q_INVOKABLE void setNodeHovered(const QString& id, bool hovering);
    Q_INVOKABLE void togglePinned(const QString& id);
    // "timeline", "figma" or "random" (a new seed each time).
    Q_INVOKABLE void chooseDataset(const QString& dataset);

signals:
    void layoutChanged();
    void highlightChanged();
    void loadingChanged();

private:
    void rebuild();
    void setHovered(const std::optional<QString>& id);

    const Clock& m_clock;
    QPointer<WeeklyDashboardLoader> m_loader;
    std::optional<WeeklySankeySnapshot> m_snapshot;
    QString m_dataset = QStringLiteral("timeline");
    std::optional<qint64> m_randomSeed;
    double m_width = 958;
    WeeklySankeyModel m_model;
    std::optional<QString> m_hovered;
    std::optional<QString> m_pinned;
};
