#include "helpers/QmlHarness.h"

#include "Platform/GraphicsBackend.h"
#include "Views/Components/OmbrixQml.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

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
        if (g_current && type != QtDebugMsg && type != QtInfoMsg)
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
    return QUrl::fromLocalFile(QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/../src/Views/") + relativePath);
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
    if (size.isValid() && !size.isEmpty()) {
        item->setWidth(size.width());
        item->setHeight(size.height());
    }
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window, 5000))
        qWarning("[QmlHarness] The window was not shown within 5 s");
    return item;
}

QImage QmlHarness::grab() { return m_window ? m_window->grabWindow() : QImage(); }

QString QmlHarness::saveScreenshot(const QString& name)
{
    const QImage image = grab();
    if (image.isNull())
        return QString();
    const QString path = QStringLiteral(OMBRIX_TEST_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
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
