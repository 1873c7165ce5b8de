#include "Core/Storage/StorageFileManagerExtensions.h"

#include "helpers/TestEnvironment.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

// What the file system has allocated for the entry itself (links not followed).
qint64 ownAllocation(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

} // namespace

class StorageUtilitiesTest : public QObject {
    Q_OBJECT

private slots:
    void measuresZeroWithoutVisibleFiles_data()
    {
        QTest::addColumn<QStringList>("entries"); // paths ending in "/" are folders
        QTest::addColumn<QString>("measured");

        QTest::newRow("missing folder") << QStringList{} << QStringLiteral("missing");
        QTest::newRow("a file instead of a folder") << QStringList{QStringLiteral("plain.bin")} << QStringLiteral("plain.bin");
        QTest::newRow("empty folders are not counted themselves")
            << QStringList{QStringLiteral("f/a/b/"), QStringLiteral("f/c/")} << QStringLiteral("f");
        QTest::newRow("only hidden files and hidden folders' contents")
            << QStringList{QStringLiteral("f/.hidden.bin"), QStringLiteral("f/.cache/visible/inner.bin"),
                           QStringLiteral("f/sub/.also-hidden.bin")}
            << QStringLiteral("f");
    }

    void measuresZeroWithoutVisibleFiles()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, measured);

        QTemporaryDir root;
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(root.path()).mkpath(entry));
            else
                TestEnvironment::writeFile(root.filePath(entry), QByteArray(20000, 'x'));
        }
        QCOMPARE(allocatedSizeOfDirectory(root.filePath(measured)), 0);
    }

    void sumsAllocatedBlocksOfVisibleFilesInNestedFolders()
    {
        QTemporaryDir root;
        const QStringList visible{QStringLiteral("one-byte.bin"), QStringLiteral("sub/ten-k.bin"),
                                  QStringLiteral("sub/deeper/five-k.bin")};
        const QList<int> lengths{1, 10000, 5000};
        for (int i = 0; i < visible.size(); ++i)
            TestEnvironment::writeFile(root.filePath(visible[i]), QByteArray(lengths[i], 'x'));
        TestEnvironment::writeFile(root.filePath(QStringLiteral("sub/.hidden.bin")), QByteArray(100000, 'x'));
        TestEnvironment::writeFile(root.filePath(QStringLiteral(".git/objects/pack.bin")), QByteArray(100000, 'x'));

        qint64 expected = 0;
        for (const QString& path : visible)
            expected += ownAllocation(root.filePath(path));
        const qint64 measured = allocatedSizeOfDirectory(root.path());
        // Exactly the files' blocks: neither folders nor hidden entries add anything.
        QCOMPARE(measured, expected);
        QCOMPARE(measured % 512, 0);
        // Whole blocks: at least the bytes written, and the 1-byte file takes space.
        QVERIFY(measured >= 1 + 10000 + 5000);
        QVERIFY(ownAllocation(root.filePath(visible[0])) > 0);
    }

    void sparseFileCountsItsAllocationNotItsLength()
    {
        QTemporaryDir root;
        QFile sparse(root.filePath(QStringLiteral("sparse.bin")));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.write("x", 1) == 1);
        QVERIFY(sparse.resize(256LL * 1024 * 1024));
        sparse.close();

        const qint64 measured = allocatedSizeOfDirectory(root.path());
        QVERIFY(measured > 0);
        QVERIFY2(measured < 1024 * 1024, qPrintable(QString::number(measured)));
    }

    void symbolicLinksCountOnlyThemselves()
    {
        QTemporaryDir outside;
        TestEnvironment::writeFile(outside.filePath(QStringLiteral("big.bin")), QByteArray(1024 * 1024, 'x'));
        TestEnvironment::writeFile(outside.filePath(QStringLiteral("folder/big.bin")), QByteArray(1024 * 1024, 'x'));

        QTemporaryDir root;
        const QString fileLink = root.filePath(QStringLiteral("file-link"));
        const QString folderLink = root.filePath(QStringLiteral("folder-link"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("big.bin")), fileLink));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("folder")), folderLink));

        QCOMPARE(allocatedSizeOfDirectory(root.path()), ownAllocation(fileLink) + ownAllocation(folderLink));
        QVERIFY(allocatedSizeOfDirectory(root.path()) < 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(StorageUtilitiesTest)
#include "tst_storage_utilities.moc"
