// One chat answer under the offscreen platform: from a new text to the first
// frame that shows its blocks, for answers at the edges of what an answer
// lays out (ChatAnswerLimits) and beyond them; and, without a window, the
// cutting and parsing of each answer with and without the limits. Medians
// and p95.
//
//   ./build/benchmarks/bench_chat_answer_views [--runs N]

#include "BenchmarkSupport.h"

#include "Models/Chat/ChatAnswerLayout.h"
#include "Views/Chat/ChatAnswerModel.h"
#include "Views/Components/ComponentsInstall.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

QString prose(qsizetype characters)
{
    static const QString sentence = QStringLiteral("You spent the morning on the parser and the afternoon in review. ");
    QString text;
    while (text.size() < characters) {
        text += sentence;
        if (text.size() % 700 < sentence.size())
            text += QStringLiteral("\n\n");
    }
    return text.left(characters);
}

QString table(int rows)
{
    QString text = QStringLiteral("| Day | Project | Minutes |\n|---|---|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| Day %1 | Parser **work** | %2 |\n").arg(i).arg(i % 90);
    return text;
}

QString lineChart(int points)
{
    QStringList labels;
    QStringList values;
    for (int i = 0; i < points; ++i) {
        labels.append(QStringLiteral("\"%1\"").arg(i));
        values.append(QString::number((i * 37) % 100));
    }
    return QStringLiteral("```chart type=line\n{\"title\":\"Minutes\",\"x\":[%1],\"y\":[%2]}\n```\n")
        .arg(labels.join(u','), values.join(u','));
}

struct Case {
    const char* name;
    QString answer;
};

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 11);

    QString endless;
    while (endless.size() < 15 * 1000 * 1000)
        endless += QStringLiteral("all work and no play makes a long answer ");
    const QList<Case> cases{
        {"prose, 2,000 characters", prose(2000)},
        {"prose, 20,000 characters (the limit)", prose(20000)},
        {"prose, 100,000 characters (cut to 20,000)", prose(100000)},
        {"one unbroken word of 20,000 characters", QString(20000, QLatin1Char('w'))},
        {"table of 100 rows (the limit)", table(100)},
        {"table of 200 rows (cut to 100)", table(200)},
        {"table of 3,000 rows (cut to 100)", table(3000)},
        {"line chart of 200 points (the limit)", lineChart(200)},
        {"line chart of 500 points (cut to 200)", lineChart(500)},
        {"line chart of 20,000 points (cut to 200)", lineChart(20000)},
        {"15 MB of text (an agent stopped at its output cap)", endless},
    };

    std::printf("Cutting and parsing, without a window:\n");
    ChatAnswerLimits unlimited;
    unlimited.characters = unlimited.tableRows = unlimited.chartPoints = unlimited.parsedUnits = 1LL << 40;
    for (const Case& c : cases) {
        std::vector<double> limited, whole;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            ChatAnswerLayout::parts(c.answer);
            limited.push_back(timer.nsecsElapsed() / 1e6);
            if (c.answer.size() < 1000000) {
                timer.restart();
                ChatAnswerLayout::parts(c.answer, {}, unlimited);
                whole.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        bench::report(qPrintable(QStringLiteral("%1, within the limits").arg(QLatin1String(c.name))), limited);
        if (!whole.empty())
            bench::report(qPrintable(QStringLiteral("%1, whole").arg(QLatin1String(c.name))), whole);
    }

    QQmlEngine engine;
    installOmbrixQml(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Chat/ChatAnswerView.qml")));
    QQuickWindow window;
    window.resize(620, 900);
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::printf("ChatAnswerView.qml did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setWidth(560);
    window.show();
    auto* model = qobject_cast<ChatAnswerModel*>(root->property("model").value<QObject*>());
    if (!model) {
        std::printf("ChatAnswerView has no ChatAnswerModel\n");
        return 1;
    }

    std::printf("\nFrom a new text to the first frame showing its blocks (offscreen), and the longest\n"
                "time the GUI thread was busy in that span:\n");
    for (const Case& c : cases) {
        std::vector<double> frames, stalls;
        for (int i = 0; i < runs; ++i) {
            root->setProperty("text", QString()); // from nothing each time
            bench::waitFor([&] { return !model->isBuilding(); });
            bool built = false;
            bool framed = false;
            const auto builtConnection = QObject::connect(model, &ChatAnswerModel::blocksBuilt, [&] { built = true; });
            const auto frameConnection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { framed = built; });
            double longest = 0;
            QElapsedTimer timer;
            timer.start();
            root->setProperty("text", c.answer + QString(i % 2, QLatin1Char(' ')));
            QElapsedTimer step;
            while (!framed && timer.elapsed() < 600000) {
                step.restart();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, step.nsecsElapsed() / 1e6);
            }
            frames.push_back(timer.nsecsElapsed() / 1e6);
            stalls.push_back(longest);
            QObject::disconnect(builtConnection);
            QObject::disconnect(frameConnection);
        }
        bench::report(qPrintable(QStringLiteral("%1: first frame").arg(QLatin1String(c.name))), frames);
        bench::report(qPrintable(QStringLiteral("%1: longest GUI step").arg(QLatin1String(c.name))), stalls);
    }
    delete root;
    return 0;
}
