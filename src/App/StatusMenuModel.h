#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class AppState;
class PauseManager;
class RecordingControl;

// The tray popover's menu: while recording, four pause lengths; otherwise the
// time a timed pause still runs and a row that resumes (or starts) recording;
// then the rows that open the main window and the recordings folder, check for
// updates and quit for good. A new one is made at every opening of the
// popover. Main thread only.
class StatusMenuModel : public QObject {
    Q_OBJECT
    // The pause choices while recording; the paused section otherwise.
    Q_PROPERTY(bool showsPauseSection READ showsPauseSection NOTIFY stateChanged)
    // "Ombrix paused for 14:59" while a timed pause has time left, else empty.
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY stateChanged)
    // [{"label": "15 Mins"}, …, {"label": "∞"}], in the order of PauseDurations::all().
    Q_PROPERTY(QVariantList pauseOptions READ pauseOptions CONSTANT)
    Q_PROPERTY(QString pauseHeader READ pauseHeader CONSTANT)
    Q_PROPERTY(QString resumeTitle READ resumeTitle CONSTANT)
    Q_PROPERTY(QString openOmbrixTitle READ openOmbrixTitle CONSTANT)
    Q_PROPERTY(QString openRecordingsTitle READ openRecordingsTitle CONSTANT)
    Q_PROPERTY(QString checkForUpdatesTitle READ checkForUpdatesTitle CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
public:
    struct Dependencies {
        AppState* appState = nullptr;
        PauseManager* pauseManager = nullptr;
        RecordingControl* recordingControl = nullptr;
        // Closes the popover.
        std::function<void()> dismissMenu;
        // The row actions, run once the popover is closed.
        std::function<void()> openMainWindow;
        std::function<void()> openRecordingsFolder;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };

    explicit StatusMenuModel(Dependencies dependencies, QObject* parent = nullptr);

    bool showsPauseSection() const;
    QString countdownText() const;
    QVariantList pauseOptions() const;
    QString pauseHeader() const { return tr("Pause Ombrix"); }
    QString resumeTitle() const { return tr("Resume Ombrix"); }
    QString openOmbrixTitle() const { return tr("Open Ombrix"); }
    QString openRecordingsTitle() const { return tr("Open Recordings"); }
    QString checkForUpdatesTitle() const { return tr("Check for Updates"); }
    QString quitTitle() const { return tr("Quit Completely"); }

    // Pauses for the option at that index; the popover stays open.
    Q_INVOKABLE void pause(int optionIndex);
    // Ends a pause, or starts recording when it was stopped without one (the
    // screen-capture check comes first); the popover stays open.
    Q_INVOKABLE void resume();
    // These close the popover first and act two turns of the event loop later.
    Q_INVOKABLE void openOmbrix();
    Q_INVOKABLE void openRecordingsFolder();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quitOmbrix();
    Q_INVOKABLE void dismiss();

signals:
    void stateChanged();

private:
    void performAfterMenuDismiss(const std::function<void()>& action);

    Dependencies m_deps;
};
