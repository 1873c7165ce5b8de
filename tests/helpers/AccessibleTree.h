#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One node of the program's accessibility tree as AppSandbox::accessibleTree()
// reads it ("depth\trole\tname\tstates"), taken apart.
struct AccessibleNode {
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    bool isShowing() const { return states.contains(QLatin1String("showing")); }
};

namespace AccessibleTree {

// The nodes of one read of the tree, in its order.
QList<AccessibleNode> nodes(const QString& tree);

// Which node of a name a look finds: the first in the tree, or the first
// that shows (hidden nodes stay in the tree, marked so).
enum class Match { first, showing };

// Whether a node of that name (and role, unless empty) shows.
bool shows(const QString& tree, const QString& name, const QString& role = {});

// The states of the node of that name (and role, unless empty) a look finds
// ("focusable", "checked", …); none when there is no such node.
std::optional<QStringList> statesOf(const QString& tree, const QString& name, const QString& role = {},
                                    Match match = Match::first);

} // namespace AccessibleTree
