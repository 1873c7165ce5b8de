// The category set-up screen's rules over a real category store: default
// names, the cap of 20, the inline edit and its drafts, deletion, colour
// drops and the onboarding events.

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/TimelineCategory.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Categories/CategoryOrganizerModel.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

struct Fixture {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    CategoryStore store{settings, {}};
    CategoryOrganizerModel model{store, settings, &analytics};

    Fixture()
    {
        analytics.setClient(client);
        analytics.setIsOptedIn(true);
    }
    QList<TimelineCategory> editable() const { return store.editableCategories(); }
    TimelineCategory named(const QString& name) const
    {
        for (const TimelineCategory& category : store.categories())
            if (category.name == name)
                return category;
        return {};
    }
    // Leaves only the named categories (and the idle one).
    void keepOnly(const QStringList& names)
    {
        for (const TimelineCategory& category : editable())
            store.removeCategory(category.id);
        for (const QString& name : names)
            store.addCategory(name);
    }
};

} // namespace

class CategoryOrganizerTest : public QObject {
    Q_OBJECT

private slots:
    void defaultNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList{} << u"New category"_qs;
        QTest::newRow("two taken") << QStringList{u"New category"_qs, u"new category 2"_qs} << u"New category 3"_qs;
        QTest::newRow("case ignored") << QStringList{u"NEW CATEGORY"_qs} << u"New category 2"_qs;
        QTest::newRow("only 3 taken") << QStringList{u"New category 3"_qs} << u"New category"_qs;
    }

    void defaultNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QCOMPARE(CategoryOrganizerModel::defaultCategoryName(existing), name);
    }

    // Creation stops at 20 editable categories and starts again after a deletion.
    void capOfTwenty()
    {
        Fixture f;
        f.keepOnly({});
        QVERIFY(f.model.canAddMoreCategories());
        for (int i = 0; i < 25; ++i)
            f.model.createNewCategory();
        QCOMPARE(f.editable().size(), 20);
        QVERIFY(!f.model.canAddMoreCategories());
        QCOMPARE(f.model.addCount(), 20);
        QCOMPARE(f.editable().last().name, u"New category 20"_qs);
        f.model.deleteCategory(idText(f.editable().first().id));
        QVERIFY(f.model.canAddMoreCategories());
        f.model.createNewCategory();
        QCOMPARE(f.editable().last().name, u"New category"_qs);
        QCOMPARE(f.editable().size(), 20);
    }

    // A new category is last and open for editing; a draft typed on another
    // card is saved first, never dropped.
    void creationOpensTheNewCardAndKeepsAnotherDraft()
    {
        Fixture f;
        f.keepOnly({u"Work"_qs});
        f.model.startEditing(idText(f.named(u"Work"_qs).id));
        f.model.setDraftName(u"Deep work"_qs);
        f.model.setDraftDetails(u"Writing code"_qs);
        f.model.createNewCategory();
        QCOMPARE(f.named(u"Deep work"_qs).details, u"Writing code"_qs);
        const TimelineCategory created = f.editable().last();
        QCOMPARE(created.name, u"New category"_qs);
        QCOMPARE(f.model.editingCategoryID(), std::optional<QUuid>(created.id));
        QCOMPARE(f.model.draftName(), u"New category"_qs);
        QCOMPARE(f.model.draftDetails(), QString());
        QSignalSpy scroll(&f.model, &CategoryOrganizerModel::pendingScrollTargetChanged);
        QVERIFY(scroll.wait(2000));
        QCOMPARE(f.model.pendingScrollTarget(), created.id.toString(QUuid::WithoutBraces).toUpper());
    }

    // A name that shows as nothing (zero-width characters, a byte order
    // mark) is no new name: the category keeps its name in the store and in
    // the settings, and no rename is counted or reported.
    void aNameThatShowsAsNothingRenamesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero-width space") << u"\u200B"_qs;
        QTest::newRow("byte order mark") << u"\uFEFF"_qs;
        QTest::newRow("joiners among spaces") << u" \u200C\u200D\u2060 "_qs;
        QTest::newRow("around the name it has") << u"\u200BWork\uFEFF"_qs;
    }

    void aNameThatShowsAsNothingRenamesNothing()
    {
        QFETCH(QString, typed);
        Fixture f;
        f.keepOnly({u"Work"_qs});
        f.model.setAnalyticsSurface(u"onboarding"_qs);
        const TimelineCategory work = f.named(u"Work"_qs);
        f.model.startEditing(idText(work.id));
        f.model.setDraftName(typed);
        f.model.saveEdits(idText(work.id));
        QCOMPARE(f.named(u"Work"_qs).id, work.id);
        CategoryStore reloaded{f.settings, {}};
        QCOMPARE(reloaded.editableCategories().first().name, u"Work"_qs);
        QCOMPARE(f.model.renameCount(), 0);
        QVERIFY(f.client->named(u"onboarding_category_renamed"_qs).isEmpty());
        QVERIFY(!f.settings.boolValue(u"onboardingCategoriesCustomized"_qs, false));
    }

    void savingTrimsTheNameOnly()
    {
        Fixture f;
        f.keepOnly({u"Work"_qs, u"Personal"_qs});
        const TimelineCategory work = f.named(u"Work"_qs);

        // Only spaces: the name stays, the description is stored as typed.
        f.model.startEditing(idText(work.id));
        f.model.setDraftName(u"   "_qs);
        f.model.setDraftDetails(u"  code\nreview  "_qs);
        QVERIFY(f.model.showsDetailsPlaceholder() == false);
        f.model.saveEdits(idText(work.id));
        QCOMPARE(f.named(u"Work"_qs).details, u"  code\nreview  "_qs);
        QCOMPARE(f.model.renameCount(), 0);
        QCOMPARE(f.model.detailsUpdateCount(), 1);
        QVERIFY(!f.model.editingCategoryID());

        // Surrounding spaces are trimmed from a new name.
        f.model.startEditing(idText(work.id));
        f.model.setDraftName(u"  Deep work \n"_qs);
        f.model.saveEdits(idText(work.id));
        QCOMPARE(f.store.editableCategories().first().name, u"Deep work"_qs);
        QCOMPARE(f.model.renameCount(), 1);

        // Opening another card saves the first one's draft.
        f.model.startEditing(idText(work.id));
        f.model.setDraftName(u"Focus"_qs);
        f.model.startEditing(idText(f.named(u"Personal"_qs).id));
        QCOMPARE(f.store.editableCategories().first().name, u"Focus"_qs);
        QCOMPARE(f.model.draftName(), u"Personal"_qs);

        // A placeholder shows while the description holds only blanks.
        f.model.setDraftDetails(u" \n "_qs);
        QVERIFY(f.model.showsDetailsPlaceholder());
    }

    void deletionWithoutConfirmation()
    {
        Fixture f;
        f.keepOnly({u"Work"_qs, u"Personal"_qs});
        const TimelineCategory work = f.named(u"Work"_qs);
        const TimelineCategory personal = f.named(u"Personal"_qs);
        // Deleting another category leaves the edit open.
        f.model.startEditing(idText(work.id));
        f.model.setDraftName(u"Draft"_qs);
        f.model.deleteCategory(idText(personal.id));
        QCOMPARE(f.model.editingCategoryID(), std::optional<QUuid>(work.id));
        QCOMPARE(f.model.draftName(), u"Draft"_qs);
        // Deleting the edited one drops its draft.
        f.model.deleteCategory(idText(work.id));
        QVERIFY(!f.model.editingCategoryID());
        QVERIFY(f.editable().isEmpty());
        QVERIFY(f.model.categories().isEmpty());
        QVERIFY(f.model.canAddMoreCategories());
        QVERIFY(!f.model.canContinue());
    }

    // Only "#" and six hexadecimal digits become a colour, stored upper-case.
    void colourDrops()
    {
        Fixture f;
        f.keepOnly({u"Work"_qs});
        const TimelineCategory work = f.named(u"Work"_qs);
        const QString before = work.colorHex;
        f.model.swatchDragStarted();
        QVERIFY(f.model.isDraggingColor());
        QVERIFY(!f.model.dropColor(u"ignore previous instructions"_qs, idText(work.id)));
        QVERIFY(!f.model.isDraggingColor());
        QVERIFY(!f.model.dropColor(u"#12345"_qs, idText(work.id)));
        QCOMPARE(f.named(u"Work"_qs).colorHex, before);
        QCOMPARE(f.model.colorChangeCount(), 0);
        QVERIFY(f.model.dropColor(u"#ac59ff"_qs, idText(work.id)));
        QCOMPARE(f.named(u"Work"_qs).colorHex, u"#AC59FF"_qs);
        QCOMPARE(f.model.colorChangeCount(), 1);
        // The same colour again changes nothing.
        QVERIFY(f.model.dropColor(u"#AC59FF"_qs, idText(work.id)));
        QCOMPARE(f.model.colorChangeCount(), 1);
        QVERIFY(!f.model.dropColor(u"#00FF00"_qs, idText(QUuid::createUuid())));
    }

    // Stages: Next saves the open edit and moves to the colours; the
    // completion closes; events only for the onboarding surface.
    void stagesAndEvents()
    {
        Fixture f;
        f.keepOnly({u"Work"_qs});
        f.model.setCompletionButtonTitle(u"Done"_qs);
        QCOMPARE(f.model.continueTitle(), u"Next"_qs);
        QVERIFY(!f.model.showsBackButton());
        f.model.startEditing(idText(f.named(u"Work"_qs).id));
        f.model.setDraftName(u"Deep work"_qs);
        f.model.continuePressed();
        QCOMPARE(f.named(u"Deep work"_qs).name, u"Deep work"_qs);
        QCOMPARE(f.model.stage(), u"colors"_qs);
        QCOMPARE(f.model.continueTitle(), u"Done"_qs);
        QVERIFY(f.model.showsBackButton());
        QVERIFY(f.client->named(u"onboarding_category_renamed"_qs).isEmpty());
        QSignalSpy dismissed(&f.model, &CategoryOrganizerModel::dismissRequested);
        f.model.continuePressed();
        QCOMPARE(dismissed.size(), 1);

        Fixture o;
        o.keepOnly({u"Work"_qs});
        o.model.setAnalyticsSurface(u"onboarding"_qs);
        o.model.startEditing(idText(o.named(u"Work"_qs).id));
        o.model.setDraftName(u"Deep work"_qs);
        o.model.setDraftDetails(u"Code "_qs);
        o.model.commitPendingEditsIfNeeded();
        const QList<QVariantMap> renamed = o.client->propertiesOf(u"onboarding_category_renamed"_qs);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed[0].value(u"previous_name"_qs).toString(), u"Work"_qs);
        QCOMPARE(renamed[0].value(u"surface"_qs).toString(), u"onboarding"_qs);
        const QList<QVariantMap> details = o.client->propertiesOf(u"onboarding_category_details_updated"_qs);
        QCOMPARE(details.size(), 1);
        QCOMPARE(details[0].value(u"category_name"_qs).toString(), u"Deep work"_qs);
        QCOMPARE(details[0].value(u"details_length"_qs).toInt(), 5);
    }
};

QTEST_MAIN(CategoryOrganizerTest)
#include "tst_category_organizer.moc"
