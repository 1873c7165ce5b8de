#include "Core/AI/Gemini/GeminiModelPreference.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

const QString GeminiModelPreference::settingsKey = QStringLiteral("geminiSelectedModel_v4");

QList<GeminiModel> allGeminiModels()
{
    return {GeminiModel::flash38, GeminiModel::flash37, GeminiModel::flash36, GeminiModel::flash35,
            GeminiModel::flashLite35};
}

QString geminiModelID(GeminiModel model)
{
    switch (model) {
    case GeminiModel::flash38: return QStringLiteral("gemini-3.8-flash");
    case GeminiModel::flash37: return QStringLiteral("gemini-3.7-flash");
    case GeminiModel::flash36: return QStringLiteral("gemini-3.6-flash");
    case GeminiModel::flash35: return QStringLiteral("gemini-3.5-flash");
    case GeminiModel::flashLite35: return QStringLiteral("gemini-3.5-flash-lite");
    }
    return {};
}

std::optional<GeminiModel> geminiModelFromID(const QString& id)
{
    for (GeminiModel model : allGeminiModels()) {
        if (geminiModelID(model) == id)
            return model;
    }
    return std::nullopt;
}

QString geminiModelDisplayName(GeminiModel model)
{
    switch (model) {
    case GeminiModel::flash38: return QCoreApplication::translate("GeminiModel", "Gemini 3.8 Flash");
    case GeminiModel::flash37: return QCoreApplication::translate("GeminiModel", "Gemini 3.7 Flash");
    case GeminiModel::flash36: return QCoreApplication::translate("GeminiModel", "Gemini 3.6 Flash");
    case GeminiModel::flash35: return QCoreApplication::translate("GeminiModel", "Gemini 3.5 Flash");
    case GeminiModel::flashLite35: return QCoreApplication::translate("GeminiModel", "Gemini 3.5 Flash-Lite");
    }
    return {};
}

QString geminiModelShortLabel(GeminiModel model)
{
    switch (model) {
    case GeminiModel::flash38: return QCoreApplication::translate("GeminiModel", "3.8 Flash");
    case GeminiModel::flash37: return QCoreApplication::translate("GeminiModel", "3.7 Flash");
    case GeminiModel::flash36: return QCoreApplication::translate("GeminiModel", "3.6 Flash");
    case GeminiModel::flash35: return QCoreApplication::translate("GeminiModel", "3.5 Flash");
    case GeminiModel::flashLite35: return QCoreApplication::translate("GeminiModel", "3.5 Flash-Lite");
    }
    return {};
}

QList<GeminiModel> GeminiModelPreference::orderedModels() const
{
    const QList<GeminiModel> all = allGeminiModels();
    return all.mid(all.indexOf(primary));
}

QString GeminiModelPreference::fallbackSummary() const
{
    const QList<GeminiModel> fallbacks = orderedModels().mid(1);
    if (fallbacks.isEmpty())
        return QStringLiteral("Always uses ") + geminiModelShortLabel(primary);
    QStringList names;
    for (const GeminiModel model : fallbacks)
        names.append(geminiModelShortLabel(model));
    return QStringLiteral("Falls back to ") + names.join(QStringLiteral(", then ")) + QStringLiteral(" if needed");
}

QByteArray GeminiModelPreference::toJsonData() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("primary"), geminiModelID(primary)}}).toJson(QJsonDocument::Compact);
}

std::optional<GeminiModelPreference> GeminiModelPreference::fromJsonData(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const std::optional<GeminiModel> model =
        geminiModelFromID(document.object().value(QStringLiteral("primary")).toString());
    if (!model)
        return std::nullopt;
    return GeminiModelPreference{*model};
}

GeminiModelPreference GeminiModelPreference::load(SettingsStore& settings)
{
    if (const std::optional<QByteArray> data = settings.dataValue(settingsKey)) {
        if (const std::optional<GeminiModelPreference> stored = fromJsonData(*data))
            return *stored;
    }
    const GeminiModelPreference fallback;
    fallback.save(settings);
    return fallback;
}

void GeminiModelPreference::save(SettingsStore& settings) const
{
    settings.setData(settingsKey, toJsonData());
}
