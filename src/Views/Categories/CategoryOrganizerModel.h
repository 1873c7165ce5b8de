#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <QtQml/qqmlregistration.h>

class AnalyticsService;
class CategoryStore;
class SettingsStore;
struct TimelineCategory;

// The category set-up screen's state and rules: two stages (names and
// descriptions, then colours), the one card in inline edit with its two
// drafts, creation with unique default names up to 20 categories, deletion,
// the palette that gives eight swatch colours and the colour drops. Every
// change goes straight to the category store; the drafts and counters live as
// long as the screen. With the analytics surface "onboarding" it reports its
// use. Main thread only.
class CategoryOrganizerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main view makes the organiser's model.")
    // How the builder shows the screen.
    Q_PROPERTY(QString presentationStyle READ presentationStyle WRITE setPresentationStyle NOTIFY configurationChanged)
    Q_PROPERTY(QString flowMode READ flowMode WRITE setFlowMode NOTIFY configurationChanged)
    Q_PROPERTY(QString completionButtonTitle READ completionButtonTitle WRITE setCompletionButtonTitle NOTIFY configurationChanged)
    Q_PROPERTY(bool showsTitles READ showsTitles WRITE setShowsTitles NOTIFY configurationChanged)
    Q_PROPERTY(QString analyticsSurface READ analyticsSurface WRITE setAnalyticsSurface NOTIFY configurationChanged)
    Q_PROPERTY(bool hasBackAction READ hasBackAction WRITE setHasBackAction NOTIFY configurationChanged)
    // Stage and bottom bar.
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool showsBackButton READ showsBackButton NOTIFY stageChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY stageChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY categoriesChanged)
    // The categories and the inline edit.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(bool canAddMoreCategories READ canAddMoreCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString editingCategoryId READ editingCategoryId NOTIFY editingChanged)
    Q_PROPERTY(QString draftName READ draftName WRITE setDraftName NOTIFY draftsChanged)
    Q_PROPERTY(QString draftDetails READ draftDetails WRITE setDraftDetails NOTIFY draftsChanged)
    Q_PROPERTY(bool showsDetailsPlaceholder READ showsDetailsPlaceholder NOTIFY draftsChanged)
    Q_PROPERTY(QString pendingScrollTarget READ pendingScrollTarget NOTIFY pendingScrollTargetChanged)
    // The colour stage.
    Q_PROPERTY(int numPoints READ numPoints CONSTANT)
    Q_PROPERTY(double normalizedRadius READ normalizedRadius NOTIFY paletteChanged)
    Q_PROPERTY(double currentAngle READ currentAngle NOTIFY paletteChanged)
    Q_PROPERTY(QStringList spectrumColors READ spectrumColors NOTIFY paletteChanged)
    Q_PROPERTY(bool isDraggingColor READ isDraggingColor NOTIFY dragChanged)
    Q_PROPERTY(bool showFirstTimeHints READ showFirstTimeHints NOTIFY dragChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY dragChanged)

public:
    enum class Stage { details, colors };

    static constexpr int maximumCategoryCount = 20;

    CategoryOrganizerModel(CategoryStore& store, SettingsStore& settings, AnalyticsService* analytics,
                           QObject* parent = nullptr);

    QString presentationStyle() const { return m_presentationStyle; }
    void setPresentationStyle(const QString& style);
    QString flowMode() const { return m_flowMode; }
    void setFlowMode(const QString& mode);
    QString completionButtonTitle() const { return m_completionButtonTitle; }
    void setCompletionButtonTitle(const QString& title);
    bool showsTitles() const { return m_showsTitles; }
    void setShowsTitles(bool shows);
    QString analyticsSurface() const { return m_analyticsSurface; }
    void setAnalyticsSurface(const QString& surface);
    bool hasBackAction() const { return m_hasBackAction; }
    void setHasBackAction(bool has);

    Stage stageValue() const { return m_stage; }
    QString stage() const;
    bool supportsDetailsStage() const;
    bool showsBackButton() const;
    QString continueTitle() const;
    bool canContinue() const;

    QList<TimelineCategory> editableCategories() const;
    QVariantList categories() const;
    bool canAddMoreCategories() const;
    QString editingCategoryId() const;
    std::optional<QUuid> editingCategoryID() const { return m_editingCategoryID; }
    QString draftName() const { return m_draftName; }
    void setDraftName(const QString& name);
    QString draftDetails() const { return m_draftDetails; }
    void setDraftDetails(const QString& details);
    bool showsDetailsPlaceholder() const;
    QString pendingScrollTarget() const;

    int numPoints() const { return 3; }
    double normalizedRadius() const { return m_normalizedRadius; }
    double currentAngle() const { return m_currentAngle; }
    QStringList spectrumColors() const;
    bool isDraggingColor() const { return m_isDraggingColor; }
    bool showFirstTimeHints() const { return m_showFirstTimeHints; }
    QString hintText() const;
    bool didAdjustPalette() const { return m_didAdjustPalette; }

    int addCount() const { return m_addCount; }
    int deleteCount() const { return m_deleteCount; }
    int renameCount() const { return m_renameCount; }
    int detailsUpdateCount() const { return m_detailsUpdateCount; }
    int colorChangeCount() const { return m_colorChangeCount; }

    // The compact layout below 960 points of width.
    Q_INVOKABLE static bool isCompactWidth(double width) { return width < 960; }
    // The details stage takes the compact layout also where the regular one
    // is too tall for the sheet (the window's default size leaves 650 points
    // of height, which cut its Next in half). The colour stage keeps the
    // regular one there: compact, its swatches fall below the card.
    Q_INVOKABLE static bool isCompact(double width, double height, bool detailsStage)
    {
        return isCompactWidth(width) || (detailsStage && height < 720);
    }
    // The name "New category", else "New category 2", 3 … : the first that no
    // name in the list has, ignoring letter case.
    static QString defaultCategoryName(const QStringList& existingNames);

    // The screen came into view / went away (a pending edit is saved).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

    // The details stage (ids as text).
    Q_INVOKABLE void startEditing(const QString& id);
    Q_INVOKABLE void saveEdits(const QString& id);
    Q_INVOKABLE void commitPendingEditsIfNeeded();
    Q_INVOKABLE void createNewCategory();
    Q_INVOKABLE void deleteCategory(const QString& id);
    // The list scrolled to the pending target.
    Q_INVOKABLE void scrollHandled();

    // The colour stage. A dropped text is a colour only as "#" and six
    // hexadecimal digits; anything else is refused (false).
    Q_INVOKABLE bool dropColor(const QString& text, const QString& id);
    Q_INVOKABLE void swatchDragStarted();
    Q_INVOKABLE void swatchDragEnded();
    Q_INVOKABLE void updatePaletteRadius(double radius);
    Q_INVOKABLE void updatePaletteAngle(double angle);

    // The buttons.
    Q_INVOKABLE void continuePressed();
    Q_INVOKABLE void backPressed();
    Q_INVOKABLE void closePressed();

signals:
    void configurationChanged();
    void stageChanged();
    void categoriesChanged();
    void editingChanged();
    void draftsChanged();
    void pendingScrollTargetChanged();
    void paletteChanged();
    void dragChanged();
    // The builder removes the screen / goes back to what it showed before.
    void dismissRequested();
    void backRequested();

private:
    std::optional<TimelineCategory> listedCategory(const QUuid& id) const;
    void startEditing(const TimelineCategory& category);
    void saveEdits(const TimelineCategory& category);
    void endEditing();
    void setStage(Stage stage);
    void setDragging(bool dragging);
    void trackStageViewIfNeeded();
    void captureOnboardingEvent(const QString& event, const QVariantMap& properties);
    QVariantMap completionCounts() const;

    CategoryStore& m_store;
    SettingsStore& m_settings;
    AnalyticsService* m_analytics = nullptr;

    QString m_presentationStyle = QStringLiteral("embedded");
    QString m_flowMode = QStringLiteral("detailsAndColors");
    QString m_completionButtonTitle;
    bool m_showsTitles = true;
    QString m_analyticsSurface;
    bool m_hasBackAction = false;

    Stage m_stage = Stage::details;
    std::optional<QUuid> m_editingCategoryID;
    QString m_draftName;
    QString m_draftDetails;
    double m_normalizedRadius = 0.7;
    double m_currentAngle;
    bool m_isDraggingColor = false;
    bool m_showFirstTimeHints = true;
    std::optional<QUuid> m_pendingScrollTarget;
    QList<Stage> m_trackedStages;
    int m_addCount = 0;
    int m_deleteCount = 0;
    int m_renameCount = 0;
    int m_detailsUpdateCount = 0;
    int m_colorChangeCount = 0;
    bool m_didAdjustPalette = false;
};
