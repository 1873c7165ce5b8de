#pragma once

#include "Views/DaySummary/DaySummaryModel.h"

#include <QObject>

#include <functional>
#include <memory>

class CategoryStore;

// Makes the model of each day panel the window shows, with the process's
// storage, settings, analytics and clock, the categories kept current, and
// one queue of plan writes shared by every panel so that plans are stored in
// the order they were made.
class DaySummaryPanels : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        DaySummaryModel::Dependencies model;
        CategoryStore* categoryStore = nullptr;
    };

    explicit DaySummaryPanels(Dependencies dependencies, QObject* parent = nullptr);

    // A panel's model, owned by `parent` (the panel's view).
    Q_INVOKABLE QObject* makePanel(QObject* parent);
    DaySummaryModel* makeModel(QObject* parent);

private:
    Dependencies m_deps;
};
