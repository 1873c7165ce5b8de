#pragma once

#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// Loads QML through the real engine, as the application does (shared fonts,
// the "Ombrix.Components" module and image providers installed), on the
// platform the test runs on (offscreen for tst_*, xcb for tst_x11_*), with
// Qt Quick's software renderer as in the application.
// Every QML warning or error, and every qWarning while the harness lives, is
// collected: a test checks them with QVERIFY_NO_QML_WARNINGS.
// An Item root is laid out twice, as a page the application shows for the
// first time: once at its implicit size before its container sizes it, then
// at the size asked for. Each screenshot renders the window again and counts
// every two visible text items whose painted rectangles intersect as a
// warning, unless the pair overlaps by design (allowTextOverlap) or one of
// them is in a popup (a sheet, a menu) that covers the page by design.
//
//   QmlHarness qml;
//   qml.setContextObject("scene", &scene);
//   QQuickItem* root = qml.load(QmlHarness::viewUrl("Components/SurfaceButton.qml"), {{"text", "Go"}});
//   qml.saveScreenshot("surface_button");   // build/tests/screenshots/surface_button.png
//   QVERIFY_NO_QML_WARNINGS(qml);
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();
    QmlHarness(const QmlHarness&) = delete;
    QmlHarness& operator=(const QmlHarness&) = delete;

    QQmlEngine& engine() { return *m_engine; }
    void setContextObject(const QString& name, QObject* object);
    void setContextProperty(const QString& name, const QVariant& value);

    // A QML file of the sources (src/Views/<relativePath>), read from disk.
    static QUrl viewUrl(const QString& relativePath);

    // Creates the component with the initial properties and shows it: a
    // Window root is shown as it is, an Item root in a window of `size`
    // (its implicit size when empty). Null, with the errors among the
    // warnings, when it cannot be created.
    QQuickItem* load(const QUrl& url, const QVariantMap& properties = {}, QSize size = {});
    // The same for QML text (imports included), e.g. a component used in context.
    QQuickItem* loadText(const QByteArray& qml, const QVariantMap& properties = {}, QSize size = {});

    QQuickWindow* window() const { return m_window; }
    QObject* rootObject() const { return m_root; }
    // An object by name among the root's children, or else an item by name in
    // the window's item tree (where repeaters and views put their delegates).
    template <typename T = QQuickItem> T* find(const QString& objectName) const
    {
        if (!m_root)
            return nullptr;
        if (T* found = m_root->findChild<T*>(objectName))
            return found;
        return qobject_cast<T*>(findItem(objectName));
    }
    QQuickItem* findItem(const QString& objectName) const;

    // Renders the window now.
    QImage grab();
    // Saves what the window shows as <build>/tests/screenshots/<name>.png;
    // returns the path (empty on failure).
    QString saveScreenshot(const QString& name);

    // The pairs of visible text items whose painted rectangles (in the
    // window, inside every clipping ancestor) intersect, one line each.
    QStringList textOverlaps() const;
    // Texts (an item's objectName, or its text) that may overlap each other
    // by design, for the rest of this harness's life.
    void allowTextOverlap(const QString& first, const QString& second);
    // Whether screenshots check for overlapping texts (on unless turned off).
    void setChecksTextOverlaps(bool checks) { m_checksTextOverlaps = checks; }

    QStringList warnings() const { return m_warnings; }
    void clearWarnings() { m_warnings.clear(); }

    // Moves the mouse over `item` (its centre), or away from every item.
    void hover(QQuickItem* item);
    void unhover();
    void click(QQuickItem* item);

private:
    QQuickItem* show(QObject* created, QSize size);
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::unique_ptr<QQmlEngine> m_engine;
    QObject* m_root = nullptr;
    QQuickWindow* m_window = nullptr;
    bool m_ownsWindow = false;
    QStringList m_warnings;
    QList<QPair<QString, QString>> m_allowedOverlaps;
    bool m_checksTextOverlaps = true;
    QtMessageHandler m_previousHandler = nullptr;
};

#define QVERIFY_NO_QML_WARNINGS(harness)                                                                     \
    QVERIFY2((harness).warnings().isEmpty(), qPrintable((harness).warnings().join(QLatin1Char('\n'))))
