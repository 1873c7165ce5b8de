#pragma once

#include "helpers/AppSandbox.h"

#include <QRect>
#include <QTest>

// Opens the running program's Chat tab (through "Unlock Beta"), types
// `question` into the composer once it has the keyboard focus and sends it.
// The composer's place on screen goes to `composerArea` when given. False,
// with the accessible tree printed, when a step could not be done.
inline bool askInChat(const AppSandbox& sandbox, const QString& question, QRect* composerArea = nullptr)
{
    const QString composer = QStringLiteral("Ask about your Ombrix data...");
    const auto fail = [&] {
        qInfo().noquote() << sandbox.accessibleTree();
        return false;
    };
    if (!sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000)
        || !sandbox.pressAccessible(QStringLiteral("Unlock Beta"), QStringLiteral("push button"), 60000))
        return fail();
    const QRect field = sandbox.accessibleExtents(composer, {}, 30000);
    if (field.isEmpty() || !AppSandbox::clickAt(field.center()))
        return fail();
    if (!QTest::qWaitFor([&] { return sandbox.focusedAccessible() == QStringLiteral("text\t") + composer; }, 20000))
        return fail();
    if (!AppSandbox::typeText(question) || !sandbox.pressAccessible(QStringLiteral("Send"), QStringLiteral("push button"), 20000))
        return fail();
    if (composerArea)
        *composerArea = field;
    return true;
}
