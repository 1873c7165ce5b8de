#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class CategoryStore;
class Clock;
class StorageManaging;

// A refused agent edit: a code and a message written for the agent.
struct AgentWriteError {
    QString code;
    QString message;
};

// The six edits an outside agent may make through the bridge: categories,
// activities (timeline cards) and day goals. Every argument is checked before
// anything changes. Runs on any thread (the bridge's listener): the category
// store is reached on its own thread (the GUI thread), waiting for it there,
// and the database on the caller's, so an edit that waits on the database
// never holds the window.
class AgentWriteHandlers {
public:
    struct Dependencies {
        CategoryStore* categories = nullptr;
        StorageManaging* storage = nullptr;
        const Clock* clock = nullptr;
        // Video files of deleted activities are removed only inside this folder.
        QString recordingsFolder;
        // Told after an activity changed or went (the views reload).
        std::function<void()> cardsChangedExternally;
    };

    explicit AgentWriteHandlers(Dependencies deps);

    // The result object ("message", and "affected_activities" for a removal).
    // Throws AgentWriteError for a refusal and std::runtime_error for a
    // failure of the storage (the bridge answers "internal_error").
    QJsonObject handle(const QString& operation, const QJsonObject& arguments);

    // The most characters a text argument may hold: a title, a category's
    // description, and any other text (names, colours, dates). Longer texts,
    // and texts holding a NUL, are refused before anything changes.
    static constexpr qsizetype kMaxTitleCharacters = 300;
    static constexpr qsizetype kMaxDescriptionCharacters = 4000;
    static constexpr qsizetype kMaxNameCharacters = 100;

    // "#RRGGBB" in upper case, from "rrggbb" or "#rrggbb"; throws otherwise.
    static QString validateHex(const QString& text);

private:
    QJsonObject categoryAdd(const QJsonObject& args);
    QJsonObject categoryUpdate(const QJsonObject& args);
    QJsonObject categoryRemove(const QJsonObject& args);
    QJsonObject activityUpdate(const QJsonObject& args);
    QJsonObject activityDelete(const QJsonObject& args);
    QJsonObject goalSet(const QJsonObject& args);

    // On the category store's thread.
    TimelineCategory resolveCategory(const QString& name) const;
    QString resolvedGoalDay(const QJsonObject& args) const;
    void requireLiveCard(qint64 recordId) const;

    Dependencies m_deps;
};
