#include "helpers/AccessibleTree.h"

namespace AccessibleTree {

QList<AccessibleNode> nodes(const QString& tree)
{
    QList<AccessibleNode> all;
    for (const QString& line : tree.split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 4)
            all.append({fields.at(0).toInt(), fields.at(1), fields.at(2), fields.at(3).split(u',')});
    }
    return all;
}

std::optional<QStringList> statesOf(const QString& tree, const QString& name, const QString& role, Match match)
{
    for (const AccessibleNode& node : nodes(tree)) {
        if (node.name == name && (role.isEmpty() || node.role == role) && (match == Match::first || node.isShowing()))
            return node.states;
    }
    return std::nullopt;
}

bool shows(const QString& tree, const QString& name, const QString& role)
{
    return statesOf(tree, name, role, Match::showing).has_value();
}

} // namespace AccessibleTree
