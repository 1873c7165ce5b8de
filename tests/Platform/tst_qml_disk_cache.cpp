// The views' compiled cache is kept per build: a view compiles into the
// folder named by the program's build id, what other builds left goes, and
// a disk cache turned off from the environment stays off.

#include "Platform/QmlDiskCache.h"
#include "Views/Components/ComponentsInstall.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("stale") == 5;
}

} // namespace

class QmlDiskCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        qunsetenv("QML_DISABLE_DISK_CACHE");
    }

    void aViewCompilesIntoTheFolderOfThisBuild()
    {
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(QmlDiskCache::buildId()).hasMatch(),
                 qPrintable(QmlDiskCache::buildId()));
        const QString folder = QmlDiskCache::folderOfThisBuild();
        QVERIFY(folder.startsWith(m_cache.path() + QLatin1Char('/')));
        QVERIFY(folder.endsWith(QLatin1Char('/') + QmlDiskCache::buildId() + QLatin1Char('/')));

        // Inherited from another program: not followed.
        qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(m_cache.path() + QStringLiteral("/elsewhere/")));
        QQmlEngine engine;
        installOmbrixQml(engine);
        QCOMPARE(qEnvironmentVariable("QML_DISK_CACHE_PATH"), folder);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Components/FocusRing.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QTRY_VERIFY(!QDir(folder).entryList({QStringLiteral("*.qmlc")}, QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(m_cache.path() + QStringLiteral("/elsewhere")));
    }

    void whatOtherBuildsLeftIsRemoved()
    {
        QmlDiskCache::useFolderOfThisBuild();
        const QString root = QDir(QmlDiskCache::folderOfThisBuild()).absoluteFilePath(QStringLiteral(".."));
        const QString ours = QmlDiskCache::folderOfThisBuild() + QStringLiteral("kept.qmlc");
        const QStringList stale{root + QStringLiteral("/aa11bb22cc33dd44ee55ff66aa11bb22cc33dd44/x.qmlc"),
                                root + QStringLiteral("/0123456789abcdef.qmlc"), root + QStringLiteral("/0123456789abcdef.jsc")};
        const QString unrelated = root + QStringLiteral("/Notes/kept.txt");
        for (const QString& path : stale + QStringList{ours, unrelated})
            QVERIFY(writeFile(path));

        QCOMPARE(QmlDiskCache::removeOtherBuilds(), 3);
        for (const QString& path : stale)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo::exists(ours));
        QVERIFY(QFileInfo::exists(unrelated));
        QCOMPARE(QmlDiskCache::removeOtherBuilds(), 0);
    }

    void aCacheTurnedOffStaysOff()
    {
        qputenv("QML_DISABLE_DISK_CACHE", "1");
        qputenv("QML_DISK_CACHE_PATH", "/nowhere/");
        QmlDiskCache::useFolderOfThisBuild();
        QCOMPARE(qgetenv("QML_DISABLE_DISK_CACHE"), QByteArray("1"));
        QCOMPARE(qgetenv("QML_DISK_CACHE_PATH"), QByteArray("/nowhere/"));
        qunsetenv("QML_DISABLE_DISK_CACHE");
    }
};

QTEST_MAIN(QmlDiskCacheTest)
#include "tst_qml_disk_cache.moc"
