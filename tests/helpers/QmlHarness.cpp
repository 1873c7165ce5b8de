#include "helpers/QmlHarness.h"

#include "Platform/GraphicsBackend.h"
#include "Views/Components/ComponentsInstall.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

#include <algorithm>

namespace {
QMutex g_lock;
QmlHarness* g_current = nullptr;
} // namespace

QmlHarness::QmlHarness() : m_engine(std::make_unique<QQmlEngine>())
{
    // The windows draw as the application's do, with the software renderer
    // (a test that sets QT_QUICK_BACKEND or QSG_RHI_BACKEND gets that one).
    GraphicsBackend::useSoftwareSceneGraph();
    installOmbrixQml(*m_engine);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), [this](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            m_warnings.append(error.toString());
    });
    // Warnings that reach the log (console.warn, qWarning in C++ types) count too.
    m_engine->setOutputWarningsToStandardError(false);
    QMutexLocker lock(&g_lock);
    g_current = this;
    m_previousHandler = qInstallMessageHandler(messageHandler);
}

QmlHarness::~QmlHarness()
{
    {
        QMutexLocker lock(&g_lock);
        qInstallMessageHandler(m_previousHandler);
        g_current = nullptr;
    }
    if (m_ownsWindow)
        delete m_window;
    delete m_root;
    m_engine.reset();
}

void QmlHarness::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&g_lock);
        // Qt WebEngine 6.4's module registers its value types in a way the
        // engine warns about once, whatever the view does.
        const bool webEngineRegistration =
            message.startsWith(QLatin1String("QWebEngine"))
            && message.endsWith(QLatin1String(" is neither a QObject, nor default- and copy-constructible. You should not use it as a QML type."));
        // The store's reports of a slow read or write tell how loaded the
        // machine is, not what the view did.
        const bool slowStorage = qstrcmp(context.category, "ombrix.storage") == 0 && message.startsWith(QLatin1String("SLOW "));
        if (g_current && type != QtDebugMsg && type != QtInfoMsg && !webEngineRegistration && !slowStorage)
            g_current->m_warnings.append(message);
        previous = g_current ? g_current->m_previousHandler : nullptr;
    }
    if (previous)
        previous(type, context, message);
}

void QmlHarness::setContextObject(const QString& name, QObject* object)
{
    m_engine->rootContext()->setContextProperty(name, object);
}

void QmlHarness::setContextProperty(const QString& name, const QVariant& value)
{
    m_engine->rootContext()->setContextProperty(name, value);
}

QUrl QmlHarness::viewUrl(const QString& relativePath)
{
    return QUrl::fromLocalFile(TestPaths::source("/../src/Views/") + relativePath);
}

QQuickItem* QmlHarness::load(const QUrl& url, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get(), url);
    if (component.isError()) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        return nullptr;
    }
    QObject* created = component.createWithInitialProperties(properties);
    if (!created) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        return nullptr;
    }
    return show(created, size);
}

QQuickItem* QmlHarness::loadText(const QByteArray& qml, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/inline.qml")));
    QObject* created = component.isError() ? nullptr : component.createWithInitialProperties(properties);
    if (!created) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        return nullptr;
    }
    return show(created, size);
}

QQuickItem* QmlHarness::show(QObject* created, QSize size)
{
    // A second load replaces the first.
    if (m_ownsWindow)
        delete m_window;
    delete m_root;
    m_window = nullptr;
    m_ownsWindow = false;
    m_root = created;
    if (auto* window = qobject_cast<QQuickWindow*>(created)) {
        m_window = window;
        if (size.isValid())
            window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window, 5000))
            qWarning("[QmlHarness] The window was not shown within 5 s");
        return window->contentItem();
    }
    m_window = new QQuickWindow;
    m_ownsWindow = true;
    m_window->setColor(Qt::white);
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
        // A non-visual root (an animation, a tracker): an empty window.
        m_window->resize(size.isValid() && !size.isEmpty() ? size : QSize(100, 100));
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window, 5000))
            qWarning("[QmlHarness] The window was not shown within 5 s");
        return m_window->contentItem();
    }
    item->setParentItem(m_window->contentItem());
    const QSize windowSize = size.isValid() && !size.isEmpty()
        ? size
        : QSize(qMax(1, qCeil(item->implicitWidth() > 0 ? item->implicitWidth() : item->width())),
                qMax(1, qCeil(item->implicitHeight() > 0 ? item->implicitHeight() : item->height())));
    m_window->resize(windowSize);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window, 5000))
        qWarning("[QmlHarness] The window was not shown within 5 s");
    // The first showing, before a container has given the page its size (as
    // a loader or a stack shows a page it has just created), then the size
    // asked for: what lays out right only when created at its final size
    // shows here as it shows in the application.
    m_window->grabWindow();
    if (size.isValid() && !size.isEmpty()) {
        item->setWidth(size.width());
        item->setHeight(size.height());
    }
    QCoreApplication::processEvents();
    m_window->grabWindow();
    return item;
}

QImage QmlHarness::grab() { return m_window ? m_window->grabWindow() : QImage(); }

namespace {

// Text items by their Qt Quick class.
bool isTextItem(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

struct PaintedText {
    QQuickItem* item;
    QString text;
    QRectF rect;
    bool inPopup;
};

bool isInPopup(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem") || item->inherits("QQuickOverlay"))
            return true;
    }
    return false;
}

// Where the text shows in the window: its painted rectangle inside every
// clipping ancestor; empty when it is hidden, transparent or clipped away.
QRectF paintedRect(QQuickItem* item, const QRectF& windowRect)
{
    QRectF rect = item->mapRectToScene(item->boundingRect()).intersected(windowRect);
    for (QQuickItem* level = item; level && !rect.isEmpty(); level = level->parentItem()) {
        if (!level->isVisible() || level->opacity() < 0.01)
            return {};
        if (level != item && level->clip())
            rect = rect.intersected(level->mapRectToScene(level->clipRect()));
    }
    return rect;
}

void collectTexts(QQuickItem* item, const QRectF& windowRect, QList<PaintedText>& texts)
{
    if (!item->isVisible() || item->opacity() < 0.01)
        return;
    if (isTextItem(item)) {
        const QString text = item->property("text").toString();
        const QRectF rect = text.trimmed().isEmpty() ? QRectF() : paintedRect(item, windowRect);
        if (!rect.isEmpty())
            texts.append({item, text, rect, isInPopup(item)});
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectTexts(child, windowRect, texts);
}

QString describe(const PaintedText& text)
{
    QString shown = text.text.left(40);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString name = text.item->objectName();
    return QLatin1Char('"') + shown + QLatin1Char('"') + (name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')'));
}

bool names(const PaintedText& text, const QString& name)
{
    return text.item->objectName() == name || text.text == name;
}

} // namespace

void QmlHarness::allowTextOverlap(const QString& first, const QString& second)
{
    m_allowedOverlaps.append({first, second});
}

QStringList QmlHarness::textOverlaps() const
{
    if (!m_window)
        return {};
    QList<PaintedText> texts;
    collectTexts(m_window->contentItem(), QRectF(QPointF(0, 0), QSizeF(m_window->size())), texts);
    QStringList overlaps;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            // A popup covers what lies under it.
            if (texts[i].inPopup != texts[j].inPopup)
                continue;
            const QRectF common = texts[i].rect.intersected(texts[j].rect);
            // Line boxes that merely touch (a column without spacing) do not count.
            if (common.width() < 1.5 || common.height() < 1.5)
                continue;
            const bool allowed = std::any_of(m_allowedOverlaps.begin(), m_allowedOverlaps.end(), [&](const auto& pair) {
                return (names(texts[i], pair.first) && names(texts[j], pair.second))
                    || (names(texts[i], pair.second) && names(texts[j], pair.first));
            });
            if (allowed)
                continue;
            const QRect shown = common.toAlignedRect();
            overlaps.append(QStringLiteral("[QmlHarness] Text %1 overlaps %2 at %3,%4 %5x%6")
                                .arg(describe(texts[i]), describe(texts[j]))
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height()));
        }
    }
    return overlaps;
}

QString QmlHarness::saveScreenshot(const QString& name)
{
    const QImage image = grab();
    if (m_checksTextOverlaps)
        m_warnings.append(textOverlaps());
    if (image.isNull())
        return QString();
    const QString path = TestPaths::screenshots("/") + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path) ? path : QString();
}

namespace {
QQuickItem* findInTree(QQuickItem* item, const QString& objectName)
{
    if (!item)
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findInTree(child, objectName))
            return found;
    }
    return nullptr;
}
} // namespace

QQuickItem* QmlHarness::findItem(const QString& objectName) const
{
    return m_window ? findInTree(m_window->contentItem(), objectName) : nullptr;
}

void QmlHarness::hover(QQuickItem* item)
{
    if (!m_window || !item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(m_window, centre.toPoint());
}

void QmlHarness::unhover()
{
    if (m_window)
        QTest::mouseMove(m_window, QPoint(m_window->width() - 1, m_window->height() - 1));
}

void QmlHarness::click(QQuickItem* item)
{
    if (!m_window || !item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
