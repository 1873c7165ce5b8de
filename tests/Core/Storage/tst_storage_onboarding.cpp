#include "Core/Storage/StorageManager.h"
#include "helpers/StorageFixture.h"

#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<LLMProviderID>)

namespace {

const QString kTail = QStringLiteral(" Come back in 30 minutes to see your first real activity card! ✨ (This is a sample card, "
                                     "so you can see what your timeline will look like.)");

} // namespace

class StorageOnboardingTests : public QObject {
    Q_OBJECT

private slots:
    void summaryNamesTheConfiguredProvider_data()
    {
        QTest::addColumn<std::optional<LLMProviderID>>("provider");
        QTest::addColumn<QString>("localEngine"); // empty: not set
        QTest::addColumn<QString>("head");

        QTest::newRow("routing unreadable") << std::optional<LLMProviderID>() << QString()
                                            << QStringLiteral("You successfully installed Ombrix.");
        QTest::newRow("gemini") << std::optional(LLMProviderID::gemini) << QString()
                                << QStringLiteral("You successfully installed Ombrix and configured it with Gemini AI.");
        QTest::newRow("chatgpt") << std::optional(LLMProviderID::chatGPT) << QString()
                                 << QStringLiteral("You successfully installed Ombrix with ChatGPT.");
        QTest::newRow("claude") << std::optional(LLMProviderID::claude) << QString()
                                << QStringLiteral("You successfully installed Ombrix with Claude.");
        QTest::newRow("compatible") << std::optional(LLMProviderID::openAICompatible) << QString()
                                    << QStringLiteral("You successfully installed Ombrix with your OpenAI-compatible provider.");
        const QString ollama =
            QStringLiteral("You successfully installed Ombrix with Ollama — your data stays 100% on your device.");
        QTest::newRow("local, no engine") << std::optional(LLMProviderID::local) << QString() << ollama;
        QTest::newRow("local, custom") << std::optional(LLMProviderID::local) << QStringLiteral("custom") << ollama;
        QTest::newRow("local, lmstudio")
            << std::optional(LLMProviderID::local) << QStringLiteral("lmstudio")
            << QStringLiteral("You successfully installed Ombrix with LM Studio — your data stays 100% on your device.");
        QTest::newRow("hosted") << std::optional(LLMProviderID::ombrix) << QString()
                                << QStringLiteral("You successfully installed Ombrix with Ombrix.");
    }

    void summaryNamesTheConfiguredProvider()
    {
        QFETCH(std::optional<LLMProviderID>, provider);
        QFETCH(QString, localEngine);
        QFETCH(QString, head);
        StorageFixture f;
        f.configure = [provider](StorageEnvironment& e) { e.primaryProvider = [provider] { return provider; }; };
        if (!localEngine.isEmpty())
            f.settings.setString(QStringLiteral("llmLocalEngine"), localEngine);
        QCOMPARE(f.open().buildOnboardingSummary(), head + kTail);
    }

    void sampleCardCoversTheLastThirteenMinutes_data()
    {
        QTest::addColumn<QTime>("finished");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("day");
        QTest::newRow("after midnight") << QTime(1, 5) << "12:52 AM" << "1:05 AM" << "2025-03-13";
        QTest::newRow("afternoon") << QTime(14, 0) << "1:47 PM" << "2:00 PM" << "2025-03-14";
    }

    void sampleCardCoversTheLastThirteenMinutes()
    {
        QFETCH(QTime, finished);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, day);
        const QDateTime now(QDate(2025, 3, 14), finished);
        ManualClock clock(now.toSecsSinceEpoch());
        StorageFixture f;
        f.clock = &clock;
        StorageManager& s = f.open();
        QVERIFY(s.createOnboardingCard());

        const Row row = *s.pool().read([](Connection& db) { return db.fetchOne(QStringLiteral("SELECT * FROM timeline_cards")); });
        QCOMPARE(row.string(QStringLiteral("start")), start);
        QCOMPARE(row.string(QStringLiteral("end")), end);
        QCOMPARE(row.int64(QStringLiteral("end_ts")), now.toSecsSinceEpoch());
        QCOMPARE(row.int64(QStringLiteral("start_ts")), now.toSecsSinceEpoch() - 780);
        QCOMPARE(row.string(QStringLiteral("day")), day);
        QVERIFY(row.isNull(QStringLiteral("batch_id")));
        QCOMPARE(row.string(QStringLiteral("title")), QStringLiteral("Installed Ombrix!"));
        QCOMPARE(row.string(QStringLiteral("subcategory")), QStringLiteral("Setup"));
        QCOMPARE(row.value(QStringLiteral("detailed_summary")), QVariant(QString()));
        QCOMPARE(row.string(QStringLiteral("summary")), QStringLiteral("You successfully installed Ombrix.") + kTail);
        QCOMPARE(QJsonDocument::fromJson(row.string(QStringLiteral("metadata")).toUtf8()).object(),
                 (QJsonObject{{QStringLiteral("appSites"), QJsonObject{{QStringLiteral("primary"), QStringLiteral("ombrix.app")}}}}));
    }

    void sampleCardTakesTheFirstCategoryThatIsNotIdle()
    {
        StorageFixture f;
        std::optional<QString> first = QStringLiteral("Meetings");
        f.configure = [&first](StorageEnvironment& e) { e.firstNonIdleCategoryName = [&first] { return first; }; };
        StorageManager& s = f.open();
        s.createOnboardingCard();
        first.reset();
        s.createOnboardingCard(); // every call adds one
        const QVariant categories = s.pool().read([](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT group_concat(category) FROM timeline_cards ORDER BY id"));
        });
        QCOMPARE(categories.toString(), QStringLiteral("Meetings,Work"));
    }
};

QTEST_GUILESS_MAIN(StorageOnboardingTests)
#include "tst_storage_onboarding.moc"
