#include "Platform/ScreenCaptureAccess.h"

#include <QTest>

namespace {

// Sets (or, with a null value, clears) an environment variable for one scope.
struct ScopedEnv {
    QByteArray name;
    QByteArray saved;
    bool had;
    ScopedEnv(const char* variable, const char* value) : name(variable), saved(qgetenv(variable)), had(qEnvironmentVariableIsSet(variable))
    {
        if (value)
            qputenv(variable, value);
        else
            qunsetenv(variable);
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name.constData(), saved);
        else
            qunsetenv(name.constData());
    }
};

// A capturer that reports access and a display but whose grabs fail.
class FailingGrabCapturer final : public ScreenCapturer {
public:
    Access access() override { return Access::Granted; }
    std::optional<ShareableContent> shareableContent() override
    {
        ShareableContent content;
        content.displays.append({1, QRect(0, 0, 100, 100), true, QStringLiteral("fake")});
        return content;
    }
    QImage grabDisplay(const CaptureDisplay&) override { return {}; }
    std::optional<CaptureApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<QPoint> pointerPosition() override { return std::nullopt; }
    std::optional<double> idleSeconds() override { return std::nullopt; }
};

} // namespace

class TestScreenCaptureAccess : public QObject {
    Q_OBJECT
private slots:
    void grantedOnX11()
    {
        // The test runs on an X display of its own, without Wayland variables.
        QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
        QCOMPARE(ScreenCaptureAccess::check(), ScreenCaptureAccess::Status::Granted);
        QVERIFY(ScreenCaptureAccess::preflight());
        QVERIFY(ScreenCaptureAccess::guidance(ScreenCaptureAccess::Status::Granted).isEmpty());
    }

    void unavailableSessions_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("guidanceWords");
        // A Wayland session is recorded through the desktop's portal, which
        // is asked only when recording starts: until then it needs the
        // desktop's permission. Without any display the guidance names the
        // sessions that can be recorded.
        const QStringList portal{u"desktop's permission"_qs};
        QTest::newRow("wayland session type") << QByteArray("XDG_SESSION_TYPE") << QByteArray("wayland")
                                              << int(ScreenCaptureAccess::Status::NeedsPermission) << portal;
        QTest::newRow("wayland display") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0")
                                         << int(ScreenCaptureAccess::Status::NeedsPermission) << portal;
        QTest::newRow("no display") << QByteArray("DISPLAY") << QByteArray() << int(ScreenCaptureAccess::Status::Unavailable)
                                    << QStringList{u"X11"_qs, u"Xorg"_qs};
    }

    void unavailableSessions()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        QFETCH(QStringList, guidanceWords);
        const ScopedEnv env(variable.constData(), value.isEmpty() ? nullptr : value.constData());
        const auto status = ScreenCaptureAccess::check();
        QCOMPARE(int(status), expected);
        QVERIFY(!ScreenCaptureAccess::preflight());
        const QString guidance = ScreenCaptureAccess::guidance(status);
        for (const QString& word : guidanceWords)
            QVERIFY2(guidance.contains(word), qPrintable(guidance));
    }

    void failedGrabIsNotAccess()
    {
        ScreenCaptureAccess::setCapturerFactory([] { return std::make_unique<FailingGrabCapturer>(); });
        QVERIFY(!ScreenCaptureAccess::preflight());
        QCOMPARE(ScreenCaptureAccess::check(), ScreenCaptureAccess::Status::Unavailable);
        ScreenCaptureAccess::setCapturerFactory({});
        QVERIFY(ScreenCaptureAccess::preflight());
    }
};

QTEST_GUILESS_MAIN(TestScreenCaptureAccess)
#include "tst_x11_screen_capture_access.moc"
