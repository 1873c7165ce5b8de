#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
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

    // A write that fails part of the way (a full disk; here a file-size
    // limit, with its signal ignored as a full disk sends none) leaves the
    // file and the cached value as they were, and says so.
    void aWriteThatRunsOutOfRoomKeepsTheFile()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("s.json"));
        SettingsStore store(path);
        QVERIFY(store.setValue(QStringLiteral("kept"), QStringLiteral("before")));
        QVERIFY(store.setValue(QStringLiteral("padding"), QString(20000, QLatin1Char('x'))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const rlimit saved = limit;
        limit.rlim_cur = rlim_t(before.size()) - 100;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        });
        QSignalSpy spy(&store, &SettingsStore::changed);
        const bool written = store.setValue(QStringLiteral("kept"), QStringLiteral("after"));
        restore.dismiss();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.stringValue(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("before")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(env.root()).entryList({QStringLiteral("s.json*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("s.json")});
        QCOMPARE(SettingsStore(path).stringValue(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("before")));
    }

    // Each damaged file found at a start is kept aside; a second damage
    // never removes the copy of the first, and only the oldest beyond a few go.
    void unreadableFilesAreKeptAsideEachTime()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("s.json"));
        const auto copies = [&] {
            QStringList contents;
            const QDir dir(env.root());
            for (const QString& name : dir.entryList({QStringLiteral("s.json.unreadable*")}, QDir::Files, QDir::Name)) {
                QFile copy(dir.filePath(name));
                if (copy.open(QIODevice::ReadOnly))
                    contents.append(QString::fromUtf8(copy.readAll()));
            }
            return contents;
        };
        // A copy an earlier version kept, under its plain name.
        TestEnvironment::writeFile(path + QStringLiteral(".unreadable"), "{ damaged 0");
        for (int start = 1; start <= 2; ++start) {
            TestEnvironment::writeFile(path, QByteArray("{ damaged ") + QByteArray::number(start));
            SettingsStore store(path);
            QVERIFY(!QFile::exists(path));
            QVERIFY(store.setValue(QStringLiteral("x"), true));
        }
        QCOMPARE(copies(), (QStringList{u"{ damaged 0"_qs, u"{ damaged 1"_qs, u"{ damaged 2"_qs}));

        for (int start = 3; start <= 7; ++start) {
            TestEnvironment::writeFile(path, QByteArray("{ damaged ") + QByteArray::number(start));
            SettingsStore store(path);
        }
        QCOMPARE(copies(), (QStringList{u"{ damaged 3"_qs, u"{ damaged 4"_qs, u"{ damaged 5"_qs, u"{ damaged 6"_qs,
                                        u"{ damaged 7"_qs}));
    }

    // Copies named after a clock that ran ahead, and the person's own copy
    // under a name that begins alike: the new copy is kept beside them, and
    // only the store's own oldest copy makes room for it.
    void aNewCopyIsKeptBesideCopiesNamedAhead()
    {
        TestEnvironment env;
        const QDir dir(env.root());
        const QString path = dir.filePath(QStringLiteral("s.json"));
        TestEnvironment::writeFile(path + QStringLiteral(".unreadable.bak"), "mine");
        for (int i = 0; i < 5; ++i)
            TestEnvironment::writeFile(path + QStringLiteral(".unreadable-20991231-23595%1").arg(i), "ahead");
        TestEnvironment::writeFile(path, "{ damaged now");
        SettingsStore store(path);
        QVERIFY(!QFile::exists(path));

        const QStringList left = dir.entryList({QStringLiteral("s.json.unreadable*")}, QDir::Files, QDir::Name);
        QCOMPARE(left.size(), 6);
        QVERIFY(!left.contains(QStringLiteral("s.json.unreadable-20991231-235950")));
        QVERIFY(left.contains(QStringLiteral("s.json.unreadable.bak")));
        QFile newest(dir.filePath(left.first()));
        QVERIFY(newest.open(QIODevice::ReadOnly));
        QCOMPARE(newest.readAll(), QByteArray("{ damaged now"));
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
