#include "Core/Storage/CategoryPresets.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/CategoryListEncoder.h"
#include "Core/Storage/TimelineCategory.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kIdleDetails = QStringLiteral("Mark sessions where the user is idle for most of the time.");

class RecordingSink : public AnalyticsClient {
public:
    void capture(const QString& event, const QVariantMap& properties) override { events.append({event, properties}); }
    QList<QPair<QString, QVariantMap>> events;
};

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject categoryJson(const QString& name, qint64 order, bool idle = false)
{
    return {{QStringLiteral("id"), uuidText(QUuid::createUuid())},
            {QStringLiteral("name"), name},
            {QStringLiteral("colorHex"), QStringLiteral("#112233")},
            {QStringLiteral("details"), QStringLiteral("about ") + name},
            {QStringLiteral("order"), order},
            {QStringLiteral("isSystem"), idle},
            {QStringLiteral("isIdle"), idle},
            {QStringLiteral("isNew"), false},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T09:30:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2024-05-02T10:00:00Z")}};
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// "Name@order" of each category, in list order.
QStringList outline(const QList<TimelineCategory>& categories)
{
    QStringList out;
    for (const TimelineCategory& c : categories)
        out.append(QStringLiteral("%1@%2").arg(c.name).arg(c.order));
    return out;
}

QStringList names(const QList<TimelineCategory>& categories)
{
    QStringList out;
    for (const TimelineCategory& c : categories)
        out.append(c.name);
    return out;
}

// Settings, analytics with a recording sink and a manual clock, in a temp folder.
struct CategoryEnvironment {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    ManualClock clock{1700000000.0};

    CategoryEnvironment() { analytics.setClient(sink); }
    std::unique_ptr<CategoryStore> makeStore()
    {
        return std::make_unique<CategoryStore>(
            settings, [this](const QString& event, const QVariantMap& properties) { analytics.capture(event, properties); },
            clock);
    }
    QByteArray stored() const { return settings.dataValue(CategoryPersistence::storageKey()).value_or(QByteArray()); }
};

} // namespace

class TestCategories : public QObject {
    Q_OBJECT

private slots:
    // MARK: Persistence

    void loadingGivesStoredListWithIdleSortedByOrder_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty array gives idle alone") << QByteArray("[]") << QStringList{QStringLiteral("Idle@0")};
        QTest::newRow("idle appended after largest order")
            << json({categoryJson(QStringLiteral("A"), 7), categoryJson(QStringLiteral("B"), 2)})
            << QStringList{QStringLiteral("B@2"), QStringLiteral("A@7"), QStringLiteral("Idle@8")};
        QTest::newRow("sorted stably by order")
            << json({categoryJson(QStringLiteral("Five"), 5), categoryJson(QStringLiteral("One"), 1, true),
                     categoryJson(QStringLiteral("ThreeA"), 3), categoryJson(QStringLiteral("ThreeB"), 3)})
            << QStringList{QStringLiteral("One@1"), QStringLiteral("ThreeA@3"), QStringLiteral("ThreeB@3"),
                           QStringLiteral("Five@5")};
        QTest::newRow("duplicate names kept")
            << json({categoryJson(QStringLiteral("Work"), 0), categoryJson(QStringLiteral("Work"), 1, true)})
            << QStringList{QStringLiteral("Work@0"), QStringLiteral("Work@1")};

        QJsonObject withoutOrder = categoryJson(QStringLiteral("A"), 0);
        withoutOrder.remove(QStringLiteral("order"));
        QTest::newRow("element without order decodes in neither form")
            << json({categoryJson(QStringLiteral("B"), 1), withoutOrder}) << QStringList();
        QJsonObject fractional = categoryJson(QStringLiteral("A"), 0);
        fractional[QStringLiteral("createdAt")] = QStringLiteral("2024-05-01T09:30:00.250Z");
        QTest::newRow("fractional seconds rejected") << json({fractional}) << QStringList();
        QTest::newRow("malformed json") << QByteArray("[{") << QStringList();
        QTest::newRow("legacy element with text id")
            << QByteArray("[{\"id\":\"7\",\"name\":\"A\",\"details\":\"\"}]") << QStringList();
    }

    void loadingGivesStoredListWithIdleSortedByOrder()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, expected);
        CategoryEnvironment e;
        e.settings.setData(CategoryPersistence::storageKey(), stored);

        const QList<TimelineCategory> loaded = CategoryPersistence::loadPersistedCategories(e.settings, e.clock);

        QCOMPARE(outline(loaded), expected);
        QCOMPARE(e.stored(), stored); // loading never writes
        if (expected == QStringList{QStringLiteral("Idle@0")}) {
            QCOMPARE(loaded.first().details, kIdleDetails);
            QCOMPARE(loaded.first().colorHex, QStringLiteral("#A0AEC0"));
            QVERIFY(loaded.first().isIdle && loaded.first().isSystem && !loaded.first().isNew);
        }
    }

    void legacyFormIsConverted()
    {
        CategoryEnvironment e;
        e.settings.setData(CategoryPersistence::storageKey(),
                           "[{\"id\":12,\"name\":\"Deep work\",\"color\":\"#123456\",\"details\":\"focus\",\"isNew\":true},"
                               "{\"id\":3,\"name\":\"Email\",\"details\":\"inbox\"}]");

        const QList<TimelineCategory> loaded = CategoryPersistence::loadPersistedCategories(e.settings, e.clock);

        QCOMPARE(outline(loaded), (QStringList{QStringLiteral("Deep work@0"), QStringLiteral("Email@1"),
                                              QStringLiteral("Idle@2")}));
        QCOMPARE(loaded[0].colorHex, QStringLiteral("#123456"));
        QVERIFY(loaded[0].isNew);
        QCOMPARE(loaded[1].colorHex, QStringLiteral("#E5E7EB"));
        QCOMPARE(loaded[1].details, QStringLiteral("inbox"));
        QVERIFY(!loaded[1].isNew && !loaded[1].isSystem && !loaded[1].isIdle);
        QCOMPARE(loaded[1].createdAt, e.clock.now());
        QVERIFY(!loaded[0].id.isNull() && loaded[0].id != loaded[1].id);
    }

    void savedListReadsBackEqualInCurrentForm()
    {
        CategoryEnvironment e;
        e.settings.setData(CategoryPersistence::storageKey(), "[{\"id\":1,\"name\":\"Old\",\"details\":\"d\"}]");
        auto store = e.makeStore();
        store->persist();

        const QJsonArray stored = QJsonDocument::fromJson(e.stored()).array();
        QCOMPARE(stored.first()[QStringLiteral("id")].toString(), uuidText(store->categories().first().id));
        QCOMPARE(stored.first()[QStringLiteral("createdAt")].toString(), QStringLiteral("2023-11-14T22:13:20Z"));
        QCOMPARE(CategoryPersistence::loadPersistedCategories(e.settings, e.clock), store->categories());
        QVERIFY(!e.settings.contains(CategoryPersistence::unreadableBackupKey()));
    }

    void defaultsAreFreshEachTime()
    {
        const auto first = CategoryPersistence::defaultCategories();
        const auto second = CategoryPersistence::defaultCategories();
        QCOMPARE(outline(first), (QStringList{QStringLiteral("Work@0"), QStringLiteral("Personal@1"),
                                             QStringLiteral("Distraction@2"), QStringLiteral("Idle@3")}));
        QCOMPARE(first[2].colorHex, QStringLiteral("#FF5950"));
        QVERIFY(first.last().isIdle && first.last().isSystem);
        QCOMPARE(outline(second), outline(first));
        QVERIFY(first[0].id != second[0].id);
    }

    // MARK: Store

    void storeStartsFromDefaultsWhenNothingIsStoredAndSavesNothing()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        QCOMPARE(names(store->categories()), (QStringList{QStringLiteral("Work"), QStringLiteral("Personal"),
                                                         QStringLiteral("Distraction"), QStringLiteral("Idle")}));
        QVERIFY(!e.settings.contains(CategoryPersistence::storageKey()));
        QCOMPARE(store->idleCategory()->name, QStringLiteral("Idle"));
        QCOMPARE(names(store->editableCategories()),
                 (QStringList{QStringLiteral("Work"), QStringLiteral("Personal"), QStringLiteral("Distraction")}));
    }

    void unreadableStoredListIsKeptUnderBackupKeyBeforeBeingReplaced()
    {
        CategoryEnvironment e;
        const QByteArray unreadable = "[{\"id\":\"not a uuid\",\"name\":\"Mine\"}]";
        e.settings.setData(CategoryPersistence::storageKey(), unreadable);
        auto store = e.makeStore();
        QCOMPARE(store->categories().size(), 4);
        QCOMPARE(e.stored(), unreadable);
        QVERIFY(!e.settings.contains(CategoryPersistence::unreadableBackupKey()));

        store->addCategory(QStringLiteral("Reading"));

        QCOMPARE(e.settings.dataValue(CategoryPersistence::unreadableBackupKey()), unreadable);
        QCOMPARE(CategoryPersistence::loadPersistedCategories(e.settings).size(), 5);
        // The backup is taken once, not on every save.
        e.settings.remove(CategoryPersistence::unreadableBackupKey());
        store->addCategory(QStringLiteral("Music"));
        QVERIFY(!e.settings.contains(CategoryPersistence::unreadableBackupKey()));
    }

    // Each save after an edit writes the whole list exactly as a fresh
    // encoding would, though only the edited category is encoded again: a
    // kept text must never stand for a category that changed since.
    void savesAfterEditsWriteTheWholeListAsAFreshEncoding()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        const QUuid work = store->categories().first().id;
        const QUuid idle = store->idleCategory()->id;
        auto savedAsFresh = [&] { return e.stored() == CategoryPersistence::encode(store->categories()); };

        store->persist();
        QVERIFY(savedAsFresh());
        store->addCategory(QStringLiteral("Reading"));
        QVERIFY(savedAsFresh());
        e.clock.advance(1);
        store->renameCategory(work, QStringLiteral("Job"));
        QVERIFY(savedAsFresh());
        e.clock.advance(1);
        store->assignColor(QStringLiteral("#123456"), idle); // the last one in the list
        QVERIFY(savedAsFresh());
        store->updateDetails(QStringLiteral("\"quoted\" \u00e9"), work); // same second: only the details differ
        QVERIFY(savedAsFresh());
        store->removeCategory(work);
        QVERIFY(savedAsFresh());
        QCOMPARE(CategoryPersistence::loadPersistedCategories(e.settings, e.clock), store->categories());

        CategoryPersistence::ListEncoder encoder;
        QCOMPARE(encoder.encode({}), CategoryPersistence::encode({}));
        // Two categories sharing an id (a list edited by hand) keep their own texts.
        QList<TimelineCategory> twins = store->categories().mid(0, 1);
        twins.append(twins.first());
        twins.last().name = QStringLiteral("Twin");
        QCOMPARE(encoder.encode(twins), CategoryPersistence::encode(twins));
        QCOMPARE(encoder.encode(twins), CategoryPersistence::encode(twins));
    }

    void addingTrimsNameAndTakesNextOrder()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        QSignalSpy changed(store.get(), &CategoryStore::categoriesChanged);
        QByteArray storedWhenNotified = "unset";
        connect(store.get(), &CategoryStore::categoriesChanged, this, [&] { storedWhenNotified = e.stored(); });

        store->addCategory(QStringLiteral("  Reading \n"));

        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedWhenNotified, QByteArray()); // notified before the save
        const TimelineCategory added = store->categories().last();
        QCOMPARE(added.name, QStringLiteral("Reading"));
        QCOMPARE(added.colorHex, QStringLiteral("#E5E7EB"));
        QCOMPARE(added.details, QString());
        QCOMPARE(added.order, 4);
        QVERIFY(added.isNew && !added.isSystem && !added.isIdle);
        QCOMPARE(CategoryPersistence::loadPersistedCategories(e.settings, e.clock).last().name,
                 QStringLiteral("Reading"));
        QCOMPARE(e.settings.boolValue(QStringLiteral("hasUsedApp")), std::optional<bool>(true));

        store->addCategory(QStringLiteral(" \n "));
        QCOMPARE(changed.count(), 1);

        store->removeCategory(store->categories()[2].id); // order 2
        store->addCategory(QStringLiteral("reading"), QStringLiteral("#ABCDEF"));
        QCOMPARE(store->categories().last().order, 5);
        QCOMPARE(store->categories().last().colorHex, QStringLiteral("#ABCDEF"));
        QCOMPARE(names(store->categories()).count(QStringLiteral("Reading")), 1); // both spellings kept
        QCOMPARE(names(store->categories()).last(), QStringLiteral("reading"));
    }

    void updatesRefreshStampsAndClearIsNew()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        store->addCategory(QStringLiteral("Reading"));
        const TimelineCategory added = store->categories().last();
        QSignalSpy changed(store.get(), &CategoryStore::categoriesChanged);

        e.clock.advance(60);
        // A name that shows as nothing is no name: spaces, zero-width
        // characters, a byte order mark leave the category as it was, in the
        // store and in what it saved.
        const QByteArray saved = e.stored();
        for (const QString& blank : {u"   "_qs, u"\u200B"_qs, u"\uFEFF"_qs, u"\u200B\u200C\u200D\u2060\uFEFF"_qs,
                                     u" \u200B\t\uFEFF "_qs}) {
            store->renameCategory(added.id, blank);
            QCOMPARE(store->categories().last(), added);
            QCOMPARE(e.stored(), saved);
        }

        store->renameCategory(added.id, QStringLiteral("  Books "));
        TimelineCategory renamed = store->categories().last();
        QCOMPARE(renamed.name, QStringLiteral("Books"));
        QVERIFY(!renamed.isNew);
        QCOMPARE(renamed.updatedAt, e.clock.now());
        QCOMPARE(renamed.createdAt, added.createdAt);
        QCOMPARE(renamed.order, added.order);

        store->updateDetails(QStringLiteral("  novels  "), added.id);
        QCOMPARE(store->categories().last().details, QStringLiteral("  novels  "));
        const auto descriptors = CategoryStore::descriptorsForLLM(e.settings);
        QCOMPARE(descriptors.last().description, std::optional<QString>(QStringLiteral("novels")));
        QCOMPARE(changed.count(), 2);

        store->renameCategory(QUuid::createUuid(), QStringLiteral("Nobody"));
        store->updateDetails(QStringLiteral("x"), QUuid::createUuid());
        QCOMPARE(changed.count(), 2);
    }

    void assigningColorSendsEventOnlyForARealChange()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        const TimelineCategory work = store->categories().first();
        QSignalSpy changed(store.get(), &CategoryStore::categoriesChanged);

        e.clock.advance(5);
        store->assignColor(work.colorHex, work.id);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->categories().first().updatedAt, e.clock.now());
        QVERIFY(e.settings.contains(CategoryPersistence::storageKey()));
        QVERIFY(e.sink->events.isEmpty());

        store->assignColor(QStringLiteral("#000000"), work.id);
        QCOMPARE(e.sink->events.size(), 1);
        QCOMPARE(e.sink->events.first().first, QStringLiteral("category_color_changed"));
        QCOMPARE(e.sink->events.first().second,
                 (QVariantMap{{QStringLiteral("category_name"), QStringLiteral("Work")},
                              {QStringLiteral("color_hex"), QStringLiteral("#000000")},
                              {QStringLiteral("previous_color_hex"), QStringLiteral("#B984FF")}}));

        const QList<TimelineCategory> before = store->categories();
        store->assignColor(QStringLiteral("#FFFFFF"), QUuid::createUuid());
        QCOMPARE(store->categories(), before);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(e.sink->events.size(), 1);
    }

    void systemCategoriesCannotBeRemoved()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        QSignalSpy changed(store.get(), &CategoryStore::categoriesChanged);
        store->removeCategory(store->idleCategory()->id);
        store->removeCategory(QUuid::createUuid());
        QCOMPARE(store->categories().size(), 4);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!e.settings.contains(CategoryPersistence::storageKey()));

        store->removeCategory(store->categories().first().id);
        QCOMPARE(outline(store->categories()), (QStringList{QStringLiteral("Personal@1"),
                                                           QStringLiteral("Distraction@2"), QStringLiteral("Idle@3")}));
    }

    void descriptorsFollowTheStoredList()
    {
        CategoryEnvironment e;
        const auto fresh = CategoryStore::descriptorsForLLM(e.settings);
        QCOMPARE(fresh.size(), 4);
        QCOMPARE(fresh.last().description,
                 std::optional<QString>(QStringLiteral("Use when the user is idle for more than half of this period.")));
        QVERIFY(fresh.last().isIdle && fresh.last().isSystem);
        QVERIFY(CategoryStore::descriptorsForLLM(e.settings).first().id != fresh.first().id);

        auto store = e.makeStore();
        store->addCategory(QStringLiteral("Blank"));
        store->updateDetails(QStringLiteral(" \n "), store->categories().last().id);
        const auto descriptors = CategoryStore::descriptorsForLLM(e.settings);
        QCOMPARE(descriptors.size(), 5);
        QCOMPARE(descriptors.first().id, store->categories().first().id);
        QCOMPARE(descriptors.last().name, QStringLiteral("Blank"));
        QCOMPARE(descriptors.last().description, std::nullopt);
        QVERIFY(!descriptors.last().toJson().contains(QStringLiteral("description")));
        QCOMPARE(LLMCategoryDescriptor::fromJson(descriptors.first().toJson()), descriptors.first());
    }

    void lookupKeepsFirstCategoryPerKey()
    {
        const auto all = CategoryPersistence::defaultCategories();
        QList<TimelineCategory> categories{all[0], all[0], all[1]};
        categories[0].name = QStringLiteral("Work");
        categories[1].name = QStringLiteral("work ");
        categories[1].id = QUuid::createUuid();
        categories[2].name = QStringLiteral("Personal");

        const auto lookup =
            firstCategoryLookup(categories, [](const QString& name) { return name.trimmed().toLower(); });

        QCOMPARE(lookup.size(), 2);
        QCOMPARE(lookup.value(QStringLiteral("work")).id, categories[0].id);
        QCOMPARE(lookup.value(QStringLiteral("personal")).id, categories[2].id);
    }

    // MARK: Onboarding presets

    void roleSelectsItsPreset_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("expected");
        const QStringList shared{QStringLiteral("Distraction"), QStringLiteral("Personal"), QStringLiteral("Idle")};
        const QStringList other = QStringList{QStringLiteral("Work"), QStringLiteral("Communication")} + shared;
        QTest::newRow("software engineer")
            << QStringLiteral("Software Engineer")
            << QStringList{QStringLiteral("Coding / Debugging"), QStringLiteral("Code Review"),
                           QStringLiteral("Research"), QStringLiteral("Communication")}
                   + shared;
        QTest::newRow("designer") << QStringLiteral("Designer")
                                  << QStringList{QStringLiteral("Design"), QStringLiteral("Research"),
                                                 QStringLiteral("Communication")}
                                         + shared;
        QTest::newRow("founder") << QStringLiteral("Founder / Executive")
                                 << QStringList{QStringLiteral("Engineering / Product"),
                                                QStringLiteral("Research & Strategy"), QStringLiteral("Data & Insights"),
                                                QStringLiteral("Communication")}
                                        + shared;
        QTest::newRow("Other") << QStringLiteral("Other") << other;
        QTest::newRow("lower-case title") << QStringLiteral("software engineer") << other;
        QTest::newRow("empty title") << QString() << other;
    }

    void roleSelectsItsPreset()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, expected);
        CategoryEnvironment e;
        auto store = e.makeStore();

        store->setOnboardingRole(role);

        QCOMPARE(names(store->categories()), expected);
        for (qsizetype i = 0; i < store->categories().size(); ++i)
            QCOMPARE(store->categories()[i].order, i);
        QCOMPARE(names(CategoryPersistence::loadPersistedCategories(e.settings)), expected);
        QCOMPARE(e.settings.stringValue(QStringLiteral("onboardingSelectedRole")), std::optional(role));
    }

    void softwareEngineerPresetIsAppliedOnce()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        const QUuid oldIdle = store->idleCategory()->id;

        store->setOnboardingRole(QStringLiteral("Software Engineer"));

        const QList<TimelineCategory> seeded = store->categories();
        QCOMPARE(seeded.size(), 7);
        QCOMPARE(seeded.first().colorHex, QStringLiteral("#6A7EFF"));
        QCOMPARE(seeded[4].details,
                 QStringLiteral("Unfocused browsing and passive content consumption: social media feeds, random "
                                "videos, idle scrolling, entertainment with no clear intent, and gaming"));
        QVERIFY(!seeded.first().isNew);
        QCOMPARE(seeded.last().details, kIdleDetails);
        QCOMPARE(seeded.last().order, 6);
        QVERIFY(seeded.last().id != oldIdle);
        QCOMPARE(e.settings.stringValue(QStringLiteral("onboardingAppliedCategoryPreset")),
                 std::optional<QString>(QStringLiteral("softwareEngineer")));
        QCOMPARE(e.settings.boolValue(QStringLiteral("onboardingCategoriesCustomized")), std::optional(false));

        QSignalSpy changed(store.get(), &CategoryStore::categoriesChanged);
        store->setOnboardingRole(QStringLiteral("Software Engineer"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store->categories(), seeded);
    }

    void laterRoleReplacesPresetUntilCategoriesAreCustomized()
    {
        CategoryEnvironment e;
        auto store = e.makeStore();
        store->setOnboardingRole(QStringLiteral("Designer"));
        const QUuid designerIdle = store->idleCategory()->id;

        store->setOnboardingRole(QStringLiteral("Student"));
        QCOMPARE(names(store->categories()).first(), QStringLiteral("Studying"));
        QCOMPARE(store->categories().size(), 6);
        QVERIFY(store->idleCategory()->id != designerIdle);

        store->assignColor(QStringLiteral("#010203"), store->categories().first().id);
        store->markOnboardingCategoriesCustomized();
        const QList<TimelineCategory> customised = store->categories();
        store->setOnboardingRole(QStringLiteral("Data Scientist"));
        QCOMPARE(store->categories(), customised);
        QCOMPARE(e.settings.stringValue(QStringLiteral("onboardingAppliedCategoryPreset")),
                 std::optional<QString>(QStringLiteral("student")));
    }
};

QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"
