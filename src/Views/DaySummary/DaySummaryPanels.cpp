#include "Views/DaySummary/DaySummaryPanels.h"

#include "Core/Storage/CategoryStore.h"
#include "Platform/SerialQueue.h"

DaySummaryPanels::DaySummaryPanels(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.model.planWrites)
        m_deps.model.planWrites = std::make_shared<SerialQueue>(QStringLiteral("com.ombrix.daySummary.planWrites"),
                                                                QualityOfService::Utility);
}

QObject* DaySummaryPanels::makePanel(QObject* parent)
{
    return makeModel(parent);
}

DaySummaryModel* DaySummaryPanels::makeModel(QObject* parent)
{
    auto* model = new DaySummaryModel(m_deps.model, parent);
    if (CategoryStore* store = m_deps.categoryStore) {
        model->setCategories(store->categories());
        connect(store, &CategoryStore::categoriesChanged, model,
                [model, store] { model->setCategories(store->categories()); });
    }
    return model;
}
