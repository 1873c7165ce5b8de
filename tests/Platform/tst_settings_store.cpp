#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <vector>

class SettingsStoreTests : public QObject {
    Q_OBJECT

private slots:
    void valuesKeepTheirTypesAcrossReload()
    {
        TestEnvironment env;
        const QString path = QDir(env.configHome()).filePath(QStringLiteral("Ombrix/settings.json"));
        {
            SettingsStore store(path);
            store.setBool(QStringLiteral("flag"), false);
            store.setInt64(QStringLiteral("big"), std::numeric_limits<qint64>::max());
            store.setValue(QStringLiteral("ratio"), 0.25);
            store.setString(QStringLiteral("empty"), QString());
            store.setValue(QStringLiteral("list"), QJsonArray{1, QStringLiteral("two")});
            store.setData(QStringLiteral("blob"), QByteArray("\x00\xff", 2));
            store.setDate(QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123));
        }
        QCOMPARE(TestEnvironment::fileMode(path), 0600);
        SettingsStore store(path);
        QCOMPARE(store.boolValue(QStringLiteral("flag")), std::optional<bool>(false));
        QCOMPARE(store.int64Value(QStringLiteral("big")), std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(store.doubleValue(QStringLiteral("ratio")), std::optional<double>(0.25));
        QCOMPARE(store.stringValue(QStringLiteral("empty")), std::optional<QString>(QString()));
        QCOMPARE(store.value(QStringLiteral("list")).toArray().size(), 2);
        QCOMPARE(store.dataValue(QStringLiteral("blob")), std::optional<QByteArray>(QByteArray("\x00\xff", 2)));
        QCOMPARE(store.dateValue(QStringLiteral("when")), std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123)));
        QCOMPARE(store.dateValue(QStringLiteral("empty")), std::nullopt); // a text that is no date
        // Absent is not false, 0 or "".
        QVERIFY(!store.contains(QStringLiteral("missing")));
        QCOMPARE(store.boolValue(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(store.stringValue(QStringLiteral("flag")), std::nullopt);
        QVERIFY(store.contains(QStringLiteral("flag")));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject onDisk = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(onDisk.value(QStringLiteral("blob")).toObject().value(QStringLiteral("$data")).toString(), QStringLiteral("AP8="));
    }

    void foldersItCreatesArePrivateWhateverTheUmask()
    {
        TestEnvironment env;
        const mode_t saved = ::umask(0);
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        const QString config = QDir(env.root()).filePath(QStringLiteral("home/.config"));
        const QString path = QDir(config).filePath(QStringLiteral("Ombrix/settings.json"));
        SettingsStore store(path);
        store.setBool(QStringLiteral("flag"), true);
        for (const QString& folder : {QDir(env.root()).filePath(QStringLiteral("home")), config, config + QStringLiteral("/Ombrix")})
            QCOMPARE(TestEnvironment::fileMode(folder), 0700);
        QCOMPARE(TestEnvironment::fileMode(path), 0600);
    }

    void changesAreSignalledOncePerRealChange()
    {
        TestEnvironment env;
        SettingsStore store(QDir(env.root()).filePath(QStringLiteral("s.json")));
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.setBool(QStringLiteral("a"), true);
        store.setBool(QStringLiteral("a"), true);
        store.remove(QStringLiteral("a"));
        store.remove(QStringLiteral("a"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("a"));
    }

    void failedWriteKeepsThePreviousValue()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("s.json"));
        SettingsStore store(path);
        QVERIFY(store.setValue(QStringLiteral("kept"), QStringLiteral("before")));
        // A folder where the file was: no write can replace it, not even root's.
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        QSignalSpy spy(&store, &SettingsStore::changed);
        QVERIFY(!store.setValue(QStringLiteral("kept"), QStringLiteral("after")));
        QVERIFY(!store.setValue(QStringLiteral("added"), true));
        QVERIFY(!store.remove(QStringLiteral("kept")));
        QCOMPARE(store.stringValue(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("before")));
        QVERIFY(!store.contains(QStringLiteral("added")));
        QCOMPARE(spy.count(), 0);
    }

    void unreadableFileIsKeptAside()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("s.json"));
        TestEnvironment::writeFile(path, "{ not json");
        SettingsStore store(path);
        QVERIFY(!store.contains(QStringLiteral("x")));
        store.setBool(QStringLiteral("x"), true);
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ not json"));
    }

    void concurrentWritersLoseNothing()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("s.json"));
        {
            SettingsStore store(path);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&store, t] {
                    for (int i = 0; i < 25; ++i)
                        store.setInt64(QStringLiteral("k%1_%2").arg(t).arg(i), i);
                });
            for (auto& th : threads)
                th.join();
        }
        QCOMPARE(SettingsStore(path).snapshot().size(), 100);
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTests)
#include "tst_settings_store.moc"
