#include "Models/Weekly/WeeklySankeyModel.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace WeeklySankeyModelFactory {

namespace {

const QString kSourceID = QStringLiteral("source-weekly-activity");
const QString kSourceColor = QStringLiteral("D9CBC0");
constexpr double kSourceBarX = 72, kSourceBarY = 273, kSourceBarWidth = 12, kSourceBarHeight = 433;

WeeklySankeyNode sankeyNode(const WeeklySankeyBand& band, qint64 totalMinutes)
{
    return {band.id, band.name, formatDuration(band.minutes), formatPercent(band.minutes, totalMinutes),
            band.minutes, band.barColorHex, band.icon, band.bar, band.label};
}

qint64 sumMinutes(const QList<WeeklySankeyBandInput>& items)
{
    qint64 total = 0;
    for (const WeeklySankeyBandInput& item : items)
        total += item.minutes;
    return total;
}

WeeklySankeyLinkInput link(const QString& from, const QString& to, qint64 minutes)
{
    return {from + u'-' + to, from, to, minutes};
}

WeeklySankeyBandInput band(const char* id, const char* name, qint64 minutes, const char* colour,
                           WeeklySankeyIcon icon = {})
{
    return {QString::fromLatin1(id), QString::fromUtf8(name), minutes, QString::fromLatin1(colour), icon};
}

WeeklySankeyIcon letter(const char* text, const char* background)
{
    return WeeklySankeyIcon::monogram(QCoreApplication::translate("WeeklySankey", text), QString::fromLatin1(background),
                                      QStringLiteral("FFFFFF"));
}

} // namespace

QString formatDuration(qint64 minutes)
{
    const qint64 s = std::max<qint64>(minutes, 0);
    if (minutes > 59)
        return QStringLiteral("%1hr %2min").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1min").arg(s % 60);
}

QString formatPercent(qint64 minutes, qint64 totalMinutes)
{
    if (totalMinutes < 1)
        return QStringLiteral("0%");
    const qint64 p = std::max<qint64>(qint64(std::round(double(minutes) / double(totalMinutes) * 100)), 1);
    return QStringLiteral("%1%").arg(p);
}

WeeklySankeyIcon icon(const WeeklySankeySnapshotApp& app)
{
    if (app.id == QLatin1String("x") || app.name.toLower() == QLatin1String("x")
        || (app.id + u' ' + app.name).toLower().contains(QLatin1String("twitter")))
        return WeeklySankeyIcon::asset(QStringLiteral("XFavicon"));
    if (app.hasFaviconSource()) {
        WeeklySankeyIcon favicon;
        favicon.kind = WeeklySankeyIcon::Kind::favicon;
        favicon.primaryRaw = app.faviconPrimaryRaw;
        favicon.secondaryRaw = app.faviconSecondaryRaw;
        favicon.primaryHost = app.faviconPrimaryHost;
        favicon.secondaryHost = app.faviconSecondaryHost;
        favicon.fallbackRaw = app.fallbackFaviconRaw();
        return favicon;
    }
    const QString text = app.name.isEmpty() ? QStringLiteral("-") : app.name.left(1).toUpper();
    return WeeklySankeyIcon::monogram(text, app.colorHex, QStringLiteral("FFFFFF"));
}

QList<WeeklySankeyBand> allocateBands(const QList<WeeklySankeyBandInput>& items, const WeeklySankeyColumnSpec& layout)
{
    QList<WeeklySankeyBand> bands;
    const qsizetype n = items.size();
    if (n == 0)
        return bands;
    const double minTotal = layout.minBarHeight * double(n);
    double available = layout.bottom - layout.top - layout.gap * double(n - 1);
    if (available < minTotal)
        available = minTotal;
    const double spare = std::max(available - minTotal, 0.0);
    const qint64 total = sumMinutes(items);
    double y = layout.top;
    for (const WeeklySankeyBandInput& item : items) {
        const double share = total >= 1 ? spare * double(item.minutes) / double(total) : spare / double(n);
        const double height = layout.minBarHeight + share;
        bands.append({item.id, item.name, item.minutes, item.barColorHex, item.icon,
                      QRectF(layout.barX, y, layout.barWidth, height), {}});
        y += height + layout.gap;
    }
    return bands;
}

QList<WeeklySankeySegment> allocateStackSegments(const QList<WeeklySankeySegmentInput>& items, double top, double height)
{
    QList<WeeklySankeySegment> segments;
    const qsizetype n = items.size();
    if (n == 0)
        return segments;
    qint64 total = 0;
    for (const WeeklySankeySegmentInput& item : items)
        total += item.minutes;
    double y = top;
    for (const WeeklySankeySegmentInput& item : items) {
        const double h = total >= 1 ? height * (double(item.minutes) / double(total)) : height / double(n);
        segments.append({item.id, item.from, y, y + h});
        y += h;
    }
    return segments;
}

QList<WeeklySankeyBand> placeLabels(const QList<WeeklySankeyBand>& bands, const WeeklySankeyColumnSpec& layout)
{
    if (bands.isEmpty())
        return bands;
    QList<qsizetype> order(bands.size());
    for (qsizetype i = 0; i < bands.size(); ++i)
        order[i] = i;
    const auto desired = [&](qsizetype i) { return bands.at(i).bar.center().y() - layout.labelHeight / 2; };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return desired(a) < desired(b); });
    QList<double> ys(order.size());
    double cursor = layout.labelTop;
    for (qsizetype k = 0; k < order.size(); ++k) {
        ys[k] = std::max(desired(order.at(k)), cursor);
        cursor = ys[k] + layout.labelHeight + layout.labelGap;
    }
    const qsizetype last = ys.size() - 1;
    const double overflow = ys.at(last) + layout.labelHeight - layout.labelBottom;
    if (overflow > 0) {
        ys[last] -= overflow;
        for (qsizetype k = last - 1; k >= 0; --k)
            ys[k] = std::min(ys.at(k), ys.at(k + 1) - layout.labelHeight - layout.labelGap);
        if (ys.first() < layout.labelTop) {
            ys[0] = layout.labelTop;
            for (qsizetype k = 1; k <= last; ++k)
                ys[k] = std::max(ys.at(k), ys.at(k - 1) + layout.labelHeight + layout.labelGap);
        }
    }
    QList<WeeklySankeyBand> placed = bands;
    for (qsizetype k = 0; k < order.size(); ++k)
        placed[order.at(k)].label = {layout.labelX, ys.at(k), layout.labelWidth};
    return placed;
}

WeeklySankeyModel build(const QString& id, const QString& seedLabel, const QString& sourceName,
                        const QList<WeeklySankeyBandInput>& categories, const QList<WeeklySankeyBandInput>& appsIn,
                        const QList<WeeklySankeyLinkInput>& links)
{
    const qint64 total = sumMinutes(categories);

    QList<WeeklySankeyBandInput> apps = appsIn;
    for (WeeklySankeyBandInput& app : apps) {
        if (app.minutes >= 1)
            continue;
        qint64 linked = 0;
        for (const WeeklySankeyLinkInput& l : links) {
            if (l.to == app.id)
                linked += l.minutes;
        }
        app.minutes = linked;
    }

    QList<WeeklySankeyBand> categoryBands = allocateBands(categories, WeeklySankeyColumnSpec::categories());
    QHash<QString, WeeklySankeyBand> categoryByID;
    for (const WeeklySankeyBand& b : categoryBands)
        categoryByID.insert(b.id, b);

    QHash<QString, double> anchors;
    for (const WeeklySankeyBandInput& app : apps) {
        double weighted = 0;
        qint64 linked = 0;
        for (const WeeklySankeyLinkInput& l : links) {
            if (l.to != app.id)
                continue;
            if (const auto category = categoryByID.constFind(l.from); category != categoryByID.constEnd())
                weighted += category->bar.center().y() * double(l.minutes);
            linked += l.minutes;
        }
        anchors.insert(app.id, linked >= 1 ? weighted / double(linked) : 999);
    }
    std::stable_sort(apps.begin(), apps.end(), [&](const WeeklySankeyBandInput& a, const WeeklySankeyBandInput& b) {
        const bool aOther = a.id == QLatin1String("other");
        const bool bOther = b.id == QLatin1String("other");
        return !aOther && (bOther || anchors.value(a.id) < anchors.value(b.id));
    });
    QList<WeeklySankeyBand> appBands = allocateBands(apps, WeeklySankeyColumnSpec::apps());
    QHash<QString, WeeklySankeyBand> appByID;
    for (const WeeklySankeyBand& b : appBands)
        appByID.insert(b.id, b);

    QList<WeeklySankeySegmentInput> sourceItems;
    for (const WeeklySankeyBand& b : categoryBands)
        sourceItems.append({b.id, std::nullopt, b.minutes});
    const QList<WeeklySankeySegment> sourceSlices =
        allocateStackSegments(sourceItems, kSourceBarY, kSourceBarHeight);

    QList<WeeklySankeyFlow> flows;
    for (qsizetype i = 0; i < categoryBands.size(); ++i) {
        const WeeklySankeyBand& b = categoryBands.at(i);
        const WeeklySankeySegment& slice = sourceSlices.at(i);
        flows.append({QStringLiteral("source-") + b.id, kSourceID, b.id, kSourceColor, b.barColorHex,
                      kSourceBarX + kSourceBarWidth, slice.top, slice.bottom, b.bar.left(), b.bar.top(), b.bar.bottom(),
                      0.15, 0.14 + 0.08 * std::sqrt(double(b.minutes) / double(std::max<qint64>(total, 1)))});
    }

    qint64 largestLink = 1;
    for (const WeeklySankeyLinkInput& l : links)
        largestLink = std::max(largestLink, l.minutes);

    QHash<QString, WeeklySankeySegment> outgoing;
    for (const WeeklySankeyBand& b : categoryBands) {
        QList<WeeklySankeyLinkInput> own;
        for (const WeeklySankeyLinkInput& l : links) {
            if (l.from == b.id)
                own.append(l);
        }
        std::stable_sort(own.begin(), own.end(), [&](const WeeklySankeyLinkInput& x, const WeeklySankeyLinkInput& y) {
            return appByID.value(x.to).bar.top() < appByID.value(y.to).bar.top();
        });
        QList<WeeklySankeySegmentInput> items;
        for (const WeeklySankeyLinkInput& l : own)
            items.append({l.id, l.from, l.minutes});
        for (const WeeklySankeySegment& slice : allocateStackSegments(items, b.bar.top(), b.bar.height()))
            outgoing.insert(b.id + u'-' + slice.id, slice);
    }
    QHash<QString, WeeklySankeySegment> incoming;
    for (const WeeklySankeyBand& b : appBands) {
        QList<WeeklySankeyLinkInput> own;
        for (const WeeklySankeyLinkInput& l : links) {
            if (l.to == b.id)
                own.append(l);
        }
        std::stable_sort(own.begin(), own.end(), [&](const WeeklySankeyLinkInput& x, const WeeklySankeyLinkInput& y) {
            return categoryByID.value(x.from).bar.top() < categoryByID.value(y.from).bar.top();
        });
        QList<WeeklySankeySegmentInput> items;
        for (const WeeklySankeyLinkInput& l : own)
            items.append({l.to, l.from, l.minutes});
        for (const WeeklySankeySegment& slice : allocateStackSegments(items, b.bar.top(), b.bar.height()))
            incoming.insert(slice.from.value_or(QString()) + u'-' + b.id, slice);
    }
    for (const WeeklySankeyLinkInput& l : links) {
        const auto category = categoryByID.constFind(l.from);
        const auto app = appByID.constFind(l.to);
        const auto out = outgoing.constFind(l.from + u'-' + l.id);
        const auto in = incoming.constFind(l.from + u'-' + l.to);
        if (category == categoryByID.constEnd() || app == appByID.constEnd() || out == outgoing.constEnd()
            || in == incoming.constEnd())
            continue;
        flows.append({l.id, l.from, l.to, category->barColorHex, app->barColorHex, category->bar.right(), out->top,
                      out->bottom, app->bar.left(), in->top, in->bottom, 0.42,
                      0.08 + 0.18 * std::sqrt(double(l.minutes) / double(largestLink))});
    }

    categoryBands = placeLabels(categoryBands, WeeklySankeyColumnSpec::categories());
    appBands = placeLabels(appBands, WeeklySankeyColumnSpec::apps());

    WeeklySankeyModel model;
    model.id = id;
    model.seedLabel = seedLabel;
    for (const WeeklySankeyBand& b : categoryBands)
        model.categories.append(sankeyNode(b, total));
    for (const WeeklySankeyBand& b : appBands)
        model.apps.append(sankeyNode(b, total));
    const double sourceMiddle = kSourceBarY + kSourceBarHeight / 2;
    model.source = {kSourceID, sourceName, formatDuration(total), QStringLiteral("100%"), total, kSourceColor, {},
                    QRectF(kSourceBarX, kSourceBarY, kSourceBarWidth, kSourceBarHeight), {105, sourceMiddle - 26, 220}};
    model.flows = flows;
    return model;
}

WeeklySankeyModel snapshot(const WeeklySankeySnapshot& snapshot)
{
    QList<WeeklySankeyBandInput> categories;
    for (const WeeklySankeySnapshotCategory& c : snapshot.categories)
        categories.append({c.id, c.name, c.minutes, c.colorHex, {}});
    QList<WeeklySankeyBandInput> apps;
    for (const WeeklySankeySnapshotApp& a : snapshot.apps)
        apps.append({a.id, a.name, a.minutes, a.colorHex, icon(a)});
    QList<WeeklySankeyLinkInput> links;
    for (const WeeklySankeySnapshotLink& l : snapshot.links)
        links.append({l.id, l.from, l.to, l.minutes});
    return build(snapshot.id, snapshot.seedLabel, snapshot.sourceName, categories, apps, links);
}

WeeklySankeyModel timeline()
{
    const QList<WeeklySankeyBandInput> categories{
        band("coding", "Coding/Debugging", 686, "93BCFF"), band("research", "Research", 581, "6CDACD"),
        band("communication", "Communication", 34, "DE9DFC"), band("code_review", "Code Review", 13, "BFB6AE"),
        band("personal", "Personal", 321, "FFC6B7"),        band("distractions", "Distraction", 466, "FF5950")};
    const QList<WeeklySankeyBandInput> apps{
        band("codex", "Codex", 0, "111111"),
        band("ombrix", "Ombrix", 0, "FF7A2F", WeeklySankeyIcon::asset(QStringLiteral("OmbrixLogoMainApp"))),
        band("claude", "Claude", 0, "D97757", WeeklySankeyIcon::asset(QStringLiteral("ClaudeLogo"))),
        band("chatgpt", "Chat GPT", 0, "333333", WeeklySankeyIcon::asset(QStringLiteral("ChatGPTLogo"))),
        band("figma", "Figma", 0, "FF7262", letter("F", "FF7262")),
        band("browser", "Browser / Docs", 0, "BFB6AE"),
        band("messages", "Messages / Meet", 0, "38D06E"),
        band("shopping", "Shopping / Maps", 0, "F59E0B"),
        band("x", "X", 0, "000000", letter("X", "000000")),
        band("youtube", "YouTube", 0, "FF0000", letter("Y", "FF0000")),
        band("league", "League", 0, "7AA7FF"),
        band("other", "Other", 0, "D9D9D9")};
    const QList<WeeklySankeyLinkInput> links{
        link("coding", "codex", 365),       link("coding", "ombrix", 145),     link("coding", "claude", 82),
        link("coding", "figma", 55),        link("coding", "other", 39),       link("research", "browser", 170),
        link("research", "claude", 120),    link("research", "chatgpt", 80),   link("research", "codex", 76),
        link("research", "x", 55),          link("research", "ombrix", 50),    link("research", "figma", 30),
        link("communication", "messages", 24), link("communication", "browser", 10), link("code_review", "codex", 8),
        link("code_review", "other", 5),    link("personal", "shopping", 130), link("personal", "messages", 80),
        link("personal", "browser", 60),    link("personal", "chatgpt", 25),   link("personal", "other", 26),
        link("distractions", "x", 175),     link("distractions", "youtube", 140), link("distractions", "league", 70),
        link("distractions", "browser", 55), link("distractions", "other", 26)};
    return build(QStringLiteral("ombrix-timeline-apr20-apr24"), QCoreApplication::translate("WeeklySankey", "Timeline data"),
                 QStringLiteral("Apr 20-24"), categories, apps, links);
}

QList<WeeklySankeyBandInput> appTemplates()
{
    return {band("chatgpt", "Chat GPT", 0, "333333", WeeklySankeyIcon::asset(QStringLiteral("ChatGPTLogo"))),
            band("zoom", "Zoom", 0, "4085FD"),
            band("clickup", "ClickUp", 0, "FD1BB9"),
            band("slack", "Slack", 0, "36C5F0"),
            band("youtube", "YouTube", 0, "FF0000", letter("Y", "FF0000")),
            band("claude", "Claude", 0, "D97757", WeeklySankeyIcon::asset(QStringLiteral("ClaudeLogo"))),
            band("figma", "Figma", 0, "FF7262", letter("F", "FF7262")),
            band("x", "X", 0, "000000", letter("X", "000000")),
            band("medium", "Medium", 0, "000000", letter("M", "000000")),
            band("other", "Other", 0, "D9D9D9")};
}

WeeklySankeyModel figmaBaseline()
{
    const QList<WeeklySankeyBandInput> categories{
        band("research", "Research", 430, "93BCFF"),     band("communication", "Communication", 360, "6CDACD"),
        band("design", "Design", 720, "DE9DFC"),         band("testing", "Testing", 240, "FFA189"),
        band("distractions", "Distractions", 150, "FF5950"), band("personal", "Personal", 180, "FFC6B7")};
    const QList<WeeklySankeyLinkInput> links{
        link("research", "chatgpt", 180), link("research", "claude", 150), link("research", "figma", 100),
        link("communication", "slack", 260), link("communication", "zoom", 100), link("design", "figma", 520),
        link("design", "claude", 100),    link("design", "chatgpt", 100), link("testing", "clickup", 100),
        link("testing", "figma", 100),    link("testing", "chatgpt", 40), link("distractions", "youtube", 110),
        link("distractions", "other", 40), link("personal", "other", 180)};
    QList<WeeklySankeyBandInput> apps;
    for (const WeeklySankeyBandInput& app : appTemplates()) {
        if (std::any_of(links.begin(), links.end(), [&](const WeeklySankeyLinkInput& l) { return l.to == app.id; }))
            apps.append(app);
    }
    return build(QStringLiteral("figma-baseline"), QCoreApplication::translate("WeeklySankey", "Figma baseline"),
                 QStringLiteral("Weekly"), categories, apps, links);
}

WeeklySankeyModel random(qint64 seed)
{
    WeeklySankeyRandom generator(seed);
    QList<WeeklySankeyBandInput> categories{
        band("research", "Research", 0, "93BCFF"), band("communication", "Communication", 0, "6CDACD"),
        band("design", "Design", 0, "DE9DFC"),     band("general", "General", 0, "BFB6AE"),
        band("testing", "Testing", 0, "FFA189"),   band("distractions", "Distractions", 0, "FF5950"),
        band("personal", "Personal", 0, "FFC6B7")};
    const double s = double(seed);
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const double draw = generator.next();
        categories[i].minutes =
            qint64(std::round((0.72 + 0.22 * std::sin(0.37 * s + 1.21 * double(i))) * (std::pow(draw, 1.35) * 940) + 160));
    }
    const QList<WeeklySankeyBandInput> templates = appTemplates();
    QList<qint64> totals(templates.size(), 0);
    QList<WeeklySankeyLinkInput> links;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        QList<std::pair<qsizetype, double>> scored;
        for (qsizetype j = 0; j < templates.size(); ++j) {
            double score = 0.42 * std::cos(0.09 * s + double((i + 1) * (j + 2))) + generator.next();
            if (templates.at(j).id == QLatin1String("other"))
                score -= 0.22;
            scored.append({j, score});
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const qsizetype count = qsizetype(generator.next() * 4) + 2;
        scored.resize(std::min(count, scored.size()));
        QList<double> weights;
        double sum = 0;
        for (qsizetype k = 0; k < scored.size(); ++k) {
            weights.append(std::pow(generator.next(), 1.6) * 1.85 + 0.35);
            sum += weights.last();
        }
        qint64 given = 0;
        for (qsizetype k = 0; k < scored.size(); ++k) {
            qint64 minutes = k + 1 < scored.size()
                ? qint64(std::round(double(categories.at(i).minutes) * weights.at(k) / sum))
                : categories.at(i).minutes - given;
            minutes = std::max<qint64>(minutes, 10);
            given += minutes;
            const qsizetype j = scored.at(k).first;
            links.append(link(categories.at(i).id, templates.at(j).id, minutes));
            totals[j] += minutes;
        }
    }
    QList<WeeklySankeyBandInput> apps;
    for (qsizetype j = 0; j < templates.size(); ++j) {
        if (totals.at(j) >= 1) {
            WeeklySankeyBandInput app = templates.at(j);
            app.minutes = totals.at(j);
            apps.append(app);
        }
    }
    return build(QStringLiteral("random-%1").arg(seed), QCoreApplication::translate("WeeklySankey", "Seed %1").arg(seed),
                 QStringLiteral("Weekly"), categories, apps, links);
}

} // namespace WeeklySankeyModelFactory

double WeeklySankeyRandom::next()
{
    m_state += 0x6D2B79F5u;
    quint32 t = m_state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    const quint32 r = t ^ (t >> 14);
    return double(r) / 4294967295.0;
}

QPainterPath sankeyColumnUnderlayPath(double x0, double y0Top, double y0Bottom, double x1, double y1Top,
                                      double y1Bottom, double tension, const WeeklySankeyScale& scale)
{
    const double dx = std::max(tension * (x1 - x0), 90.0);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(scale.point(x0, y0Top));
    path.cubicTo(scale.point(x0 + dx, y0Top), scale.point(x1 - dx, y1Top), scale.point(x1, y1Top));
    path.lineTo(scale.point(x1, y1Bottom));
    path.cubicTo(scale.point(x1 - dx, y1Bottom), scale.point(x0 + dx, y0Bottom), scale.point(x0, y0Bottom));
    path.closeSubpath();
    return path;
}

QPainterPath sankeyRibbonPath(const WeeklySankeyFlow& flow, std::optional<double> curveTensionOverride,
                              const WeeklySankeyScale& scale)
{
    return sankeyColumnUnderlayPath(flow.x0, flow.y0Top, flow.y0Bottom, flow.x1, flow.y1Top, flow.y1Bottom,
                                    curveTensionOverride.value_or(flow.curveTension), scale);
}

QString sankeySvgPath(const QPainterPath& path)
{
    QString svg;
    const auto number = [](double v) { return QString::number(v, 'f', 3); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            svg += QStringLiteral("M %1 %2 ").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            svg += QStringLiteral("L %1 %2 ").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            svg += QStringLiteral("C %1 %2 %3 %4 %5 %6 ")
                       .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return svg + u'Z';
}

namespace {
std::optional<double> tensionOverride(const WeeklySankeyModel& model, const WeeklySankeyFlow& flow)
{
    if (flow.from == model.source.id)
        return 0.15;
    return std::nullopt;
}
} // namespace

std::optional<WeeklySankeyFlow> sankeyFlowAt(const WeeklySankeyModel& model, QSizeF size, QPointF point)
{
    const WeeklySankeyScale scale = WeeklySankeyScale::forSize(size);
    if (!(scale.y > 0))
        return std::nullopt;
    const double pad = 8 / scale.y;
    for (qsizetype i = model.flows.size() - 1; i >= 0; --i) {
        const WeeklySankeyFlow& flow = model.flows.at(i);
        if (sankeyRibbonPath(flow.expandingVertically(pad), tensionOverride(model, flow), scale).contains(point))
            return flow;
    }
    return std::nullopt;
}

bool sankeyFlowIsRelated(const WeeklySankeyModel& model, const WeeklySankeyFlow& flow, const std::optional<QString>& active)
{
    return !active || *active == model.source.id || flow.from == *active || flow.to == *active;
}

double sankeyNodeOpacity(const WeeklySankeyModel& model, const QString& id, const std::optional<QString>& active)
{
    if (!active || id == *active || *active == model.source.id)
        return 1;
    for (const WeeklySankeyFlow& flow : model.flows) {
        if ((flow.from == *active && flow.to == id) || (flow.to == *active && flow.from == id))
            return 1;
    }
    return 0.25;
}

QString sankeyRibbonTint(const QString& hex)
{
    QString cleaned = hex;
    cleaned.remove(QLatin1Char('#'));
    cleaned = cleaned.toUpper();
    if (cleaned == QLatin1String("000000") || cleaned == QLatin1String("333333"))
        return QStringLiteral("CAC2BA");
    if (cleaned == QLatin1String("D9D9D9") || cleaned == QLatin1String("BFB6AE"))
        return QStringLiteral("CFC8C1");
    return cleaned;
}

QList<WeeklySankeyGradientStop> sankeyGradientStops(const WeeklySankeyModel& model, const WeeklySankeyFlow& flow)
{
    const double b = flow.opacity > 0.36 ? 0.36 : std::max(flow.opacity, 0.08);
    const QString from = sankeyRibbonTint(flow.fromColorHex);
    const QString to = sankeyRibbonTint(flow.toColorHex);
    if (flow.from == model.source.id)
        return {{QStringLiteral("E3D8CF"), 0.18, 0},
                {QStringLiteral("ECE3DC"), 0.16, 0.24},
                {to, std::min(b * 0.42, 0.12), 0.58},
                {to, std::min(b * 0.72, 0.2), 0.82},
                {to, std::min(b * 1.08, 0.32), 1}};
    return {{from, std::min(b * 0.68, 0.2), 0},
            {from, std::min(b * 0.4, 0.11), 0.24},
            {to, std::min(b * 0.2, 0.05), 0.54},
            {to, std::min(b * 0.42, 0.12), 0.78},
            {to, std::min(b * 0.9, 0.27), 1}};
}
