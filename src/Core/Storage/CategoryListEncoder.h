#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

namespace CategoryPersistence {

// encode() for a list saved again and again: each category's text is kept
// from the list before while the category is unchanged, so that saving a
// long list after one edit encodes only the category edited. The bytes are
// the same as encode()'s.
class ListEncoder {
public:
    QByteArray encode(const QList<TimelineCategory>& categories);

private:
    struct Encoded {
        TimelineCategory category;
        QByteArray json;
    };
    QHash<QUuid, Encoded> m_encoded;
};

} // namespace CategoryPersistence
