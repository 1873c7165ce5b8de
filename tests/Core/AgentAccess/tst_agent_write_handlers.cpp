#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/DayGoalPlan.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

class TestAgentWriteHandlers : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StorageFixture> m_fixture;
    std::unique_ptr<CategoryStore> m_categories;
    std::unique_ptr<AgentWriteHandlers> m_handlers;
    ManualClock m_clock;
    int m_changes = 0;
    qint64 m_card = 0;

    std::optional<TimelineCategory> category(const QString& name) const
    {
        for (const TimelineCategory& c : m_categories->categories())
            if (c.name == name)
                return c;
        return std::nullopt;
    }

    // The result's message, or "code: message" for a refusal.
    QString run(const QString& operation, const QByteArray& arguments)
    {
        try {
            const QJsonObject result = m_handlers->handle(operation, QJsonDocument::fromJson(arguments).object());
            return result.value(QStringLiteral("message")).toString();
        } catch (const AgentWriteError& error) {
            return error.code + QStringLiteral(": ") + error.message;
        } catch (const std::exception& error) {
            return QStringLiteral("exception: ") + QString::fromUtf8(error.what());
        }
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StorageFixture>();
        m_fixture->open();
        m_categories = std::make_unique<CategoryStore>(m_fixture->settings, CategoryStore::EventCapture(), m_clock);
        // One of the person's own beside the defaults (Work among them).
        QVERIFY(category(QStringLiteral("Work")));
        m_categories->addCategory(QStringLiteral("Reading"));
        // 02:00 local time: the logical day is the calendar day before.
        m_clock.set(QDateTime(QDate(2026, 3, 10), QTime(2, 0)).toSecsSinceEpoch());
        TimelineSeed seed(m_fixture->storage());
        const QDateTime nine(QDate(2026, 3, 9), QTime(9, 0));
        m_card = seed.card(nine, nine.addSecs(1800), QStringLiteral("Code review"), QStringLiteral("Work"));
        seed.card(nine.addSecs(1800), nine.addSecs(3600), QStringLiteral("Docs"), QStringLiteral("Work"));
        m_changes = 0;
        m_handlers = std::make_unique<AgentWriteHandlers>(AgentWriteHandlers::Dependencies{
            m_categories.get(), &m_fixture->storage(), &m_clock, m_fixture->storage().root(), [this] { ++m_changes; }});
    }

    void cleanup()
    {
        m_handlers.reset();
        m_categories.reset();
        m_fixture.reset();
    }

    void operationsAnswer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");

        QTest::newRow("add, trimmed name") << "category_add" << QByteArray(R"({"name":"  Music \t"})") << "Created Music";
        QTest::newRow("add, same name in other case") << "category_add" << QByteArray(R"({"name":"work"})")
                                                      << "already_exists: A category named \"work\" already exists.";
        QTest::newRow("add, five-digit colour") << "category_add" << QByteArray("{\"name\":\"Music\",\"color\":\"#F96E0\"}")
                                                << "invalid_argument: \"#F96E0\" is not a hex color like #F96E00.";
        QTest::newRow("add, no name") << "category_add" << QByteArray(R"({"name":"  "})")
                                      << "invalid_argument: A category name is required.";
        QTest::newRow("add, two number signs") << "category_add" << QByteArray("{\"name\":\"M\",\"color\":\"##F96E00\"}")
                                               << "invalid_argument: \"##F96E00\" is not a hex color like #F96E00.";
        QTest::newRow("update, everything") << "category_update"
                                            << QByteArray(R"({"name":"work","new_name":"Deep Work","color":"f96e00","description":"d"})")
                                            << "Work: renamed to Deep Work, color #F96E00, description updated";
        QTest::newRow("update, same name only") << "category_update" << QByteArray(R"({"name":"Work","new_name":"Work"})")
                                                << "invalid_argument: Nothing to change. Pass new_name, color, or description.";
        QTest::newRow("update, case-only rename") << "category_update" << QByteArray(R"({"name":"Work","new_name":"WORK"})")
                                                  << "Work: renamed to WORK";
        QTest::newRow("update, name with a leading space")
            << "category_update" << QByteArray("{\"name\":\" Work\",\"color\":\"#000000\"}") << "not_found";
        QTest::newRow("remove, system category in lower case")
            << "category_remove" << QByteArray(R"({"name":"idle"})")
            << "permission_denied: \"Idle\" is a system category.";
        QTest::newRow("remove, used by two cards") << "category_remove" << QByteArray(R"({"name":"Work"})")
                                                   << "Removed Work. 2 past activities keep the label but lose the color.";
        QTest::newRow("activity, title of spaces only")
            << "activity_update" << QByteArray(R"({"record_id":1,"title":"   "})")
            << "invalid_argument: Nothing to change. Pass title and/or category.";
        QTest::newRow("activity, record_id as text") << "activity_update" << QByteArray(R"({"record_id":"1","title":"x"})")
                                                     << "invalid_argument: record_id is required.";
        QTest::newRow("activity, no live card") << "activity_update" << QByteArray(R"({"record_id":999,"title":"x"})")
                                                << "not_found: No activity with record_id 999.";
        QTest::newRow("delete, no live card") << "activity_delete" << QByteArray(R"({"record_id":999})")
                                              << "not_found: No activity with record_id 999.";
        QTest::newRow("goal, zero minutes") << "goal_set" << QByteArray(R"({"focus_minutes":0})")
                                            << "invalid_argument: A positive focus_minutes value is required.";
        QTest::newRow("goal, fractional minutes") << "goal_set" << QByteArray(R"({"focus_minutes":12.5})")
                                                  << "invalid_argument: A positive focus_minutes value is required.";
        QTest::newRow("goal, no date at 02:00") << "goal_set" << QByteArray(R"({"focus_minutes":90})")
                                                << "2026-03-09: 90m focus target, 60m distraction limit";
        QTest::newRow("goal, empty date") << "goal_set" << QByteArray(R"({"focus_minutes":90,"date":" "})")
                                          << "invalid_argument: date cannot be empty when provided.";
        QTest::newRow("goal, date not a day") << "goal_set" << QByteArray(R"({"focus_minutes":90,"date":"2026-02-30"})")
                                              << "invalid_argument: date must be a YYYY-MM-DD string when provided.";
        QTest::newRow("goal, date as number") << "goal_set" << QByteArray(R"({"focus_minutes":90,"date":20260301})")
                                              << "invalid_argument: date must be a YYYY-MM-DD string when provided.";
        QTest::newRow("goal, negative distraction limit")
            << "goal_set" << QByteArray(R"({"focus_minutes":90,"date":"2026-03-04","distraction_limit_minutes":-30})")
            << "2026-03-04: 90m focus target, -30m distraction limit";
        QTest::newRow("goal, no distraction budget")
            << "goal_set" << QByteArray(R"({"focus_minutes":90,"date":"2026-03-04","distraction_limit_minutes":0})")
            << "2026-03-04: 90m focus target, 0m distraction limit";
        QTest::newRow("goal, unknown focus category")
            << "goal_set" << QByteArray(R"({"focus_minutes":90,"focus_categories":["Nope"]})") << "not_found";
        QTest::newRow("operation in other case") << "Category_add" << QByteArray(R"({"name":"x"})")
                                                 << "unknown_operation: Unknown operation: Category_add";
    }

    void operationsAnswer()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        const QString got = run(operation, arguments);
        if (answer == QLatin1String("not_found"))
            QVERIFY2(got.startsWith(QStringLiteral("not_found: No category named ")) && got.contains(QStringLiteral("Work, ")) && got.endsWith(QStringLiteral(", Reading")),
                     qPrintable(got));
        else
            QCOMPARE(got, answer);
    }

    void aBadColourChangesNothing()
    {
        const auto before = m_categories->categories();
        QVERIFY(run(QStringLiteral("category_update"), "{\"name\":\"Work\",\"new_name\":\"Deep\",\"color\":\"#12\"}")
                    .startsWith(QStringLiteral("invalid_argument")));
        QVERIFY(run(QStringLiteral("category_add"), R"({"name":"Music","color":"bad"})").startsWith(QStringLiteral("invalid_argument")));
        QCOMPARE(m_categories->categories(), before);
    }

    void coloursAreStoredInUpperCaseWithTheirSign()
    {
        QCOMPARE(run(QStringLiteral("category_add"), R"({"name":"Music","color":"f96e00","description":"tunes"})"),
                 QStringLiteral("Created Music"));
        QCOMPARE(category(QStringLiteral("Music"))->colorHex, QStringLiteral("#F96E00"));
        QCOMPARE(category(QStringLiteral("Music"))->details, QStringLiteral("tunes"));
    }

    void activityEditsReachTheCard()
    {
        QCOMPARE(run(QStringLiteral("activity_update"),
                     QStringLiteral(R"({"record_id":%1,"title":" Pairing ","category":"reading"})").arg(m_card).toUtf8()),
                 QStringLiteral("Updated %1: title, category → Reading").arg(m_card));
        const auto card = m_fixture->storage().fetchTimelineCard(m_card);
        QVERIFY(card);
        QCOMPARE(card->title, QStringLiteral("Pairing"));
        QCOMPARE(card->category, QStringLiteral("Reading"));
        QCOMPARE(m_changes, 1);

        QCOMPARE(run(QStringLiteral("activity_delete"), QStringLiteral(R"({"record_id":%1})").arg(m_card).toUtf8()),
                 QStringLiteral("Deleted activity %1").arg(m_card));
        QVERIFY(!m_fixture->storage().fetchTimelineCard(m_card));
        QCOMPARE(m_changes, 2);
        // Deleted is no longer live.
        QVERIFY(run(QStringLiteral("activity_delete"), QStringLiteral(R"({"record_id":%1})").arg(m_card).toUtf8())
                    .startsWith(QStringLiteral("not_found")));
    }

    void goalsKeepWhatTheyAreNotGiven()
    {
        QCOMPARE(run(QStringLiteral("goal_set"),
                     R"({"focus_minutes":120,"date":"2026-03-01","distraction_limit_minutes":45,"focus_categories":["work","Reading"]})"),
                 QStringLiteral("2026-03-01: 120m focus target, 45m distraction limit"));
        QCOMPARE(run(QStringLiteral("goal_set"), R"({"focus_minutes":150,"date":"2026-03-01"})"),
                 QStringLiteral("2026-03-01: 150m focus target, 45m distraction limit"));
        const auto plan = m_fixture->storage().fetchDayGoalPlan(QStringLiteral("2026-03-01"));
        QVERIFY(plan);
        QCOMPARE(plan->focusTargetMinutes, 150);
        QCOMPARE(plan->focusCategories.size(), 2);
        QCOMPARE(plan->focusCategories.at(0).name, QStringLiteral("Work"));
        QCOMPARE(plan->focusCategories.at(1).sortOrder, 1);
        // An unknown name saves nothing.
        QVERIFY(run(QStringLiteral("goal_set"), R"({"focus_minutes":10,"date":"2026-03-01","distraction_categories":["x"]})")
                    .startsWith(QStringLiteral("not_found")));
        QCOMPARE(m_fixture->storage().fetchDayGoalPlan(QStringLiteral("2026-03-01"))->focusTargetMinutes, 150);
        // A negative limit is stored as given.
        QCOMPARE(run(QStringLiteral("goal_set"), R"({"focus_minutes":150,"date":"2026-03-01","distraction_limit_minutes":-30})"),
                 QStringLiteral("2026-03-01: 150m focus target, -30m distraction limit"));
        QCOMPARE(m_fixture->storage().fetchDayGoalPlan(QStringLiteral("2026-03-01"))->distractionLimitMinutes, -30);
    }

    // Texts a person will see are bounded, and a NUL (which ended the stored
    // title early) is refused; a refusal changes nothing.
    void overLongOrNulTextsAreRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("answer"); // "Updated …", "Created …" or the refusal

        const auto card = [this](const QString& title) {
            return QJsonObject{{QStringLiteral("record_id"), m_card}, {QStringLiteral("title"), title}};
        };
        const QString tooLong = QStringLiteral("title is too long: at most 300 characters.");
        QTest::newRow("title of 300") << "activity_update" << card(QString(300, u'x')) << "Updated";
        QTest::newRow("title of 301") << "activity_update" << card(QString(301, u'x')) << tooLong;
        QTest::newRow("title of 900,000") << "activity_update" << card(QString(900000, u'x')) << tooLong;
        // An emoji is one character of two code units.
        QTest::newRow("title of 300 emoji") << "activity_update" << card(QString(QStringLiteral("🚀")).repeated(300)) << "Updated";
        // One character of thousands of combining marks is as long to lay out.
        QTest::newRow("one letter with 3,000 marks") << "activity_update" << card(u'a' + QString(3000, QChar(0x0301))) << tooLong;
        QTest::newRow("NUL in a title") << "activity_update" << card(QStringLiteral("Release") + QChar(0) + QStringLiteral(" notes"))
                                        << "title must not contain NUL characters.";
        QTest::newRow("category name of 101")
            << "category_add" << QJsonObject{{QStringLiteral("name"), QString(101, u'c')}}
            << "name is too long: at most 100 characters.";
        QTest::newRow("description of 4,000")
            << "category_add" << QJsonObject{{QStringLiteral("name"), QStringLiteral("Music")}, {QStringLiteral("description"), QString(4000, u'd')}}
            << "Created";
        QTest::newRow("description of 4,001")
            << "category_add" << QJsonObject{{QStringLiteral("name"), QStringLiteral("Music")}, {QStringLiteral("description"), QString(4001, u'd')}}
            << "description is too long: at most 4000 characters.";
        QTest::newRow("new name with a NUL")
            << "category_update" << QJsonObject{{QStringLiteral("name"), QStringLiteral("Work")}, {QStringLiteral("new_name"), QStringLiteral("W") + QChar(0)}}
            << "new_name must not contain NUL characters.";
        QTest::newRow("long name looked up")
            << "category_remove" << QJsonObject{{QStringLiteral("name"), QString(500000, u'w')}}
            << "name is too long: at most 100 characters.";
        QTest::newRow("long name in a goal's list")
            << "goal_set" << QJsonObject{{QStringLiteral("focus_minutes"), 30}, {QStringLiteral("focus_categories"), QJsonArray{QStringLiteral("Work"), QString(101, u'w')}}}
            << "a name in focus_categories is too long: at most 100 characters.";
    }

    void overLongOrNulTextsAreRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, answer);
        const auto categoriesBefore = m_categories->categories();
        QString got;
        try {
            got = m_handlers->handle(operation, arguments).value(QStringLiteral("message")).toString();
        } catch (const AgentWriteError& error) {
            got = error.code + QStringLiteral(": ") + error.message;
        }
        if (answer.startsWith(QLatin1String("Updated")) || answer.startsWith(QLatin1String("Created"))) {
            QVERIFY2(got.startsWith(answer), qPrintable(got.left(200)));
            return;
        }
        QCOMPARE(got, QStringLiteral("invalid_argument: ") + answer);
        QCOMPARE(m_fixture->storage().fetchTimelineCard(m_card)->title, QStringLiteral("Code review"));
        QCOMPARE(m_categories->categories(), categoriesBefore);
        QVERIFY(!m_fixture->storage().fetchDayGoalPlan(QStringLiteral("2026-03-09")));
    }

    void aGoalNamingACategoryTwiceKeepsItOnce()
    {
        QCOMPARE(run(QStringLiteral("goal_set"),
                     R"({"focus_minutes":60,"date":"2026-03-02","focus_categories":["Work","Reading","work"],"distraction_categories":["Work"]})"),
                 QStringLiteral("2026-03-02: 60m focus target, 60m distraction limit"));
        const auto plan = m_fixture->storage().fetchDayGoalPlan(QStringLiteral("2026-03-02"));
        QVERIFY(plan);
        QStringList focus;
        for (const DayGoalCategorySnapshot& snapshot : plan->focusCategories)
            focus << QStringLiteral("%1 %2").arg(snapshot.name).arg(snapshot.sortOrder);
        QCOMPARE(focus, (QStringList{QStringLiteral("Work 0"), QStringLiteral("Reading 1")}));
        // One category may be both a focus and a distraction.
        QCOMPARE(plan->distractionCategories.size(), 1);
    }

    void namesHoldingPlaceholdersAreQuotedAsTheyStand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("%2") << "Fix %2 later";
        QTest::newRow("%1 and %2") << "%1 and %2";
    }

    void namesHoldingPlaceholdersAreQuotedAsTheyStand()
    {
        QFETCH(QString, name);
        m_categories->addCategory(name);
        const QByteArray arguments = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson();
        QCOMPARE(run(QStringLiteral("category_remove"), arguments),
                 QStringLiteral("Removed ") + name + QStringLiteral(". 0 past activities keep the label but lose the color."));
    }

    // A name that shows as nothing is no name, wherever it is given: the
    // agent is never told "Created" for a category that was not stored or
    // that shows as an empty chip.
    void namesThatShowAsNothingAreRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        for (const char* operation : {"category_add", "category_update"}) {
            QTest::addRow("%s, line feed", operation) << operation << u"\n"_qs;
            QTest::addRow("%s, carriage return", operation) << operation << u"\r"_qs;
            QTest::addRow("%s, line separator", operation) << operation << u"\u2028"_qs;
            QTest::addRow("%s, zero-width space", operation) << operation << u"\u200B"_qs;
            QTest::addRow("%s, mixed", operation) << operation << u" \u00A0\uFEFF\t"_qs;
        }
    }
    void namesThatShowAsNothingAreRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        const auto before = m_categories->categories();
        const QJsonObject arguments = operation == QLatin1String("category_add")
            ? QJsonObject{{QStringLiteral("name"), name}}
            : QJsonObject{{QStringLiteral("name"), QStringLiteral("Reading")}, {QStringLiteral("new_name"), name}};
        const QString answer = run(operation, QJsonDocument(arguments).toJson());
        QVERIFY2(answer.startsWith(QStringLiteral("invalid_argument: ")), qPrintable(answer));
        QCOMPARE(m_categories->categories(), before);
    }

    void namesAreStoredWithoutTheirInvisibleEnds()
    {
        QCOMPARE(run(QStringLiteral("category_add"), QJsonDocument(QJsonObject{{QStringLiteral("name"), u"\u200BMusic\u2028"_qs}}).toJson()),
                 QStringLiteral("Created Music"));
        QVERIFY(category(QStringLiteral("Music")));
        QCOMPARE(run(QStringLiteral("category_add"), QJsonDocument(QJsonObject{{QStringLiteral("name"), u"music\uFEFF"_qs}}).toJson()),
                 QStringLiteral("already_exists: A category named \"music\" already exists."));
    }

    // A category edit whose save failed is answered as a failure, and the
    // list stays what the settings hold.
    void aCategoryEditThatCouldNotBeSavedIsAFailure_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("arguments");
        QTest::newRow("add") << "category_add" << QByteArray(R"({"name":"Music"})");
        QTest::newRow("update") << "category_update"
                                << QByteArray("{\"name\":\"Reading\",\"new_name\":\"Books\",\"color\":\"#112233\",\"description\":\"d\"}");
        QTest::newRow("remove") << "category_remove" << QByteArray(R"({"name":"Reading"})");
    }

    void aCategoryEditThatCouldNotBeSavedIsAFailure()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, arguments);
        const auto before = m_categories->categories();
        // A folder where the settings file was: no write can replace it.
        const QString file = m_fixture->settings.filePath();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        QCOMPARE(run(operation, arguments),
                 QStringLiteral("exception: The categories could not be saved to the settings file."));
        QCOMPARE(m_categories->categories(), before);
    }

    // A rename, a colour and a description are one change: had the rename
    // been saved on its own, the settings file breaking right after it would
    // leave the category renamed while the agent is told the edit failed.
    void aCategoryEditIsSavedWholeOrNotAtAll()
    {
        int changes = 0;
        connect(m_categories.get(), &CategoryStore::categoriesChanged, this, [&] {
            if (++changes == 2) { // a second save would find a folder where the file was
                QFile::remove(m_fixture->settings.filePath());
                QDir().mkpath(m_fixture->settings.filePath());
            }
        });
        QCOMPARE(run(QStringLiteral("category_update"),
                     "{\"name\":\"Reading\",\"new_name\":\"Books\",\"color\":\"#112233\",\"description\":\"novels\"}"),
                 QStringLiteral("Reading: renamed to Books, color #112233, description updated"));
        QCOMPARE(changes, 1);
        QVERIFY(!category(QStringLiteral("Reading")));
        const auto books = category(QStringLiteral("Books"));
        QVERIFY(books);
        QCOMPARE(books->colorHex, QStringLiteral("#112233"));
        QCOMPARE(books->details, QStringLiteral("novels"));
    }

    void aVideoOutsideTheRecordingsFolderIsNotDeleted()
    {
        const QString outside = QDir(m_fixture->env.root()).filePath(QStringLiteral("keep.mp4"));
        TestEnvironment::writeFile(outside, "x");
        m_fixture->storage().updateTimelineCardVideoURL(m_card, outside);
        run(QStringLiteral("activity_delete"), QStringLiteral(R"({"record_id":%1})").arg(m_card).toUtf8());
        QVERIFY(QFileInfo::exists(outside));
    }
};

QTEST_GUILESS_MAIN(TestAgentWriteHandlers)
#include "tst_agent_write_handlers.moc"
