#include "Core/Recording/RecordingPrivacy.h"
#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QTest>

namespace {

// A capturer whose focused application and windows the test sets.
class FakeCapturer final : public ScreenCapturer {
public:
    std::optional<CaptureApplication> front;
    Access access() override { return Access::Granted; }
    std::optional<ShareableContent> shareableContent() override { return std::nullopt; }
    QImage grabDisplay(const CaptureDisplay&) override { return {}; }
    std::optional<CaptureApplication> frontmostApplication() override { return front; }
    std::optional<QPoint> pointerPosition() override { return std::nullopt; }
    std::optional<double> idleSeconds() override { return std::nullopt; }
};

} // namespace

using namespace RecordingPrivacyPreferences;

class RecordingPrivacyTests : public QObject {
    Q_OBJECT

private slots:
    void storedListIsNormalized()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("s.json")));
        settings.setValue(blockedKey(), QJsonArray{QStringLiteral("org.keepassxc.KeePassXC"),
                                                   QStringLiteral("  ORG.KEEPASSXC.keepassxc \n"), QStringLiteral(" "), 42});
        QCOMPARE(blockedApplicationIdentifiers(settings), QStringList{QStringLiteral("org.keepassxc.keepassxc")});
        saveBlockedApplicationIdentifiers({QStringLiteral("B"), QStringLiteral("a"), QStringLiteral(" b ")}, settings);
        QCOMPARE(settings.value(blockedKey()).toArray(), (QJsonArray{QStringLiteral("b"), QStringLiteral("a")}));
    }

    void blockingMatchesIdentifierOrName()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("s.json")));
        FakeCapturer capturer;
        capturer.front = CaptureApplication{QStringLiteral("org.example.Vault"), QStringLiteral("Secret Vault"), 0};
        QVERIFY(!isApplicationBlocked(QStringLiteral("anything"), QStringLiteral("anything"), settings));
        QCOMPARE(frontmostBlockedApplication(capturer, settings), std::nullopt);

        saveBlockedApplicationIdentifiers({QStringLiteral("secret vault")}, settings);
        QVERIFY(isApplicationBlocked(QStringLiteral("other.id"), QStringLiteral("  SECRET Vault "), settings));
        QVERIFY(!isApplicationBlocked(std::nullopt, QStringLiteral(" "), settings));
        const auto blocked = frontmostBlockedApplication(capturer, settings);
        QVERIFY(blocked);
        QCOMPARE(blocked->name, QStringLiteral("Secret Vault"));
        QCOMPARE(blocked->bundleIdentifier, QStringLiteral("org.example.Vault"));

        ShareableContent content;
        content.applications = {{QStringLiteral("a.b"), QStringLiteral("Editor"), 1}, *capturer.front};
        QCOMPARE(blockedScreenCaptureApplications(content, settings).size(), 1);
    }

    void defaultSecretApplicationsAreSeededOnce()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("s.json")));
        const QList<RecordingPrivacyApplication> apps{
            {QStringLiteral("KEEPASSXC"), QStringLiteral("org.keepassxc.KeePassXC"), std::nullopt},
            {QStringLiteral("Text Editor"), QStringLiteral("org.gnome.TextEditor"), std::nullopt},
            {QStringLiteral("Keys"), QStringLiteral("com.apple.keychain-access"), std::nullopt},
            {QStringLiteral("Vault"), QStringLiteral("com.keeper_security.app"), std::nullopt}};
        QCOMPARE(defaultSecretApplicationIdentifiers(apps),
                 (QStringList{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.apple.keychain-access"),
                              QStringLiteral("com.keeper_security.app")}));

        // Nothing secret installed: the flag is still set, and later installs are not added.
        seedDefaultSecretApplicationsIfNeeded({apps[1]}, settings);
        QVERIFY(settings.boolValue(didSeedKey(), false));
        seedDefaultSecretApplicationsIfNeeded(apps, settings);
        QVERIFY(blockedApplicationIdentifiers(settings).isEmpty());

        SettingsStore fresh(QDir(env.root()).filePath(QStringLiteral("t.json")));
        saveBlockedApplicationIdentifiers({QStringLiteral("mine")}, fresh);
        seedDefaultSecretApplicationsIfNeeded(apps, fresh);
        QCOMPARE(blockedApplicationIdentifiers(fresh).first(), QStringLiteral("mine"));
        QCOMPARE(blockedApplicationIdentifiers(fresh).size(), 4);
    }

    void installedApplicationsComeFromDesktopEntries()
    {
        TestEnvironment env;
        const QString user = QDir(env.root()).filePath(QStringLiteral("user"));
        const QString system = QDir(env.root()).filePath(QStringLiteral("system"));
        TestEnvironment::writeFile(QDir(user).filePath(QStringLiteral("org.b.Zed.desktop")), "[Desktop Entry]\nType=Application\nName=zed\n");
        TestEnvironment::writeFile(QDir(system).filePath(QStringLiteral("org.b.Zed.desktop")), "[Desktop Entry]\nType=Application\nName=Zed (system)\n");
        TestEnvironment::writeFile(QDir(system).filePath(QStringLiteral("org.a.Alpha.desktop")), "[Desktop Entry]\nType=Application\nName=Alpha\n");
        const auto apps = installedApplications({user, system});
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[0].name, QStringLiteral("Alpha"));
        QCOMPARE(apps[1].name, QStringLiteral("zed"));
        QCOMPARE(apps[1].appURL, std::optional<QString>(QDir(user).filePath(QStringLiteral("org.b.Zed.desktop"))));
    }

    void placeholderNamesTheApplication()
    {
        QCOMPARE(RecordingPrivacyPlaceholder::title(QStringLiteral("  \n")),
                 QStringLiteral("Private app hidden by your privacy settings"));
        QCOMPARE(RecordingPrivacyPlaceholder::title(QStringLiteral(" KeePassXC ")),
                 QStringLiteral("KeePassXC hidden by your privacy settings"));

        const QImage image = RecordingPrivacyPlaceholder::image(1920, 1080, QStringLiteral("KeePassXC"));
        QCOMPARE(image.size(), QSize(1920, 1080));
        QCOMPARE(image.pixel(5, 5), qRgb(20, 20, 20)); // white 0.08
        // Text is drawn around the centre, nothing near the edges.
        bool textNearCentre = false;
        for (int x = 600; x < 1320 && !textNearCentre; ++x)
            textNearCentre = qRed(image.pixel(x, 540 - 18)) > 100;
        QVERIFY(textNearCentre);

        // A long name shrinks the title one pixel at a time, not below 0.55 of the start.
        const double start = 1080 * 0.035;
        QCOMPARE(RecordingPrivacyPlaceholder::fittedFontSize(QStringLiteral("x"), start, start * 0.55, 1574.4), start);
        const QString longName = RecordingPrivacyPlaceholder::title(QString(300, QLatin1Char('W')));
        QCOMPARE(RecordingPrivacyPlaceholder::fittedFontSize(longName, start, start * 0.55, 1574.4), start * 0.55);
        QVERIFY(RecordingPrivacyPlaceholder::image(0, 10, QString()).isNull());
    }

    // The placeholder is an image of 72 dpi; the tests' screen has 96. Text
    // measured at the screen's resolution would shrink before it has to and
    // be drawn left of the centre.
    void placeholderTextIsMeasuredAtTheResolutionItIsDrawnAt()
    {
        QVERIFY(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()) != 72);
        const QString title = RecordingPrivacyPlaceholder::title(QStringLiteral("KeePassXC"));
        const double start = 1080 * 0.035;
        QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        QFont font = QGuiApplication::font();
        font.setPointSizeF(start);
        font.setWeight(QFont::DemiBold);
        const double width = QFontMetricsF(font, &device).horizontalAdvance(title);
        QCOMPARE(RecordingPrivacyPlaceholder::fittedFontSize(title, start, start * 0.55, width + 0.5), start);
        QVERIFY(RecordingPrivacyPlaceholder::fittedFontSize(title, start, start * 0.55, width - 0.5) < start);

        // The title's ink, in the rows above the explanation line.
        const QImage image = RecordingPrivacyPlaceholder::image(1920, 1080, QStringLiteral("KeePassXC"));
        int left = image.width(), right = -1;
        for (int y = 480; y < 550; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY(right > left);
        const double centre = (left + right) / 2.0;
        QVERIFY2(std::abs(centre - 960) <= 4, qPrintable(QStringLiteral("title centred at %1").arg(centre)));
        QVERIFY2(std::abs((right - left) - width) < 0.05 * width,
                 qPrintable(QStringLiteral("drawn %1 px wide, measured %2").arg(right - left).arg(width)));
    }
};

QTEST_MAIN(RecordingPrivacyTests)
#include "tst_recording_privacy.moc"
