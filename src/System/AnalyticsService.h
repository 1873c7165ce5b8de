#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class SettingsStore;

// Receives product-analytics events. No client ships yet: events only reach a
// sink that is installed (tests install a recorder).
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
};

// Usage analytics: events are sent only while the user is opted in
// ("analyticsOptIn", on when absent), with their properties sanitised.
class AnalyticsService {
public:
    static AnalyticsService& shared();

    explicit AnalyticsService(SettingsStore& settings);

    bool isOptedIn() const;
    void capture(const QString& event, const QVariantMap& properties = {});
    void setSink(std::shared_ptr<AnalyticsSink> sink);

    // Runs `action` with the given probability (a uniform draw in [0, 1)).
    static void withSampling(double probability, const std::function<void()>& action);

    // Keeps plain values only (texts, numbers, flags), drops empty keys.
    static QVariantMap sanitize(const QVariantMap& properties);

private:
    SettingsStore& m_settings;
    std::shared_ptr<AnalyticsSink> m_sink;
};
