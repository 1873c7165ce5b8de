#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Changes one member of a JSON text while every other byte stays as it was
// written: numbers keep their digits (a 30-digit id stays 30 digits, where a
// round trip through QJsonDocument makes it a double), duplicate keys stay
// duplicates, and the layout and member order of the rest are untouched.
namespace JsonSourceEdit {

// One value of the text, with where it lies: [begin, end) are the bytes of
// the value itself; a member of an object also has its key.
struct Node {
    enum class Kind { object, array, string, number, literal };
    Kind kind = Kind::literal;
    qsizetype begin = 0;
    qsizetype end = 0;
    QString key;            // decoded, for a member of an object
    qsizetype keyBegin = -1; // the key's opening quote, for a member
    qsizetype keyEnd = -1;   // just past the key's closing quote
    std::vector<Node> children; // an object's members, an array's elements, in order

    // The members of this object named `name`, in order.
    std::vector<const Node*> members(const QString& name) const;
};

// The text's value, when the text is exactly one JSON value (RFC 8259, white
// space around it allowed, nesting at most 1024 deep); none otherwise.
std::optional<Node> parse(const QByteArray& text);

// `text` with the member `key` of `object` (a node of that text) set to
// `valueText`: the member's value replaced when there is one, else a new
// last member written the way the object's last member is (the same white
// space before it and around its colon). The object must not name `key`
// twice.
QByteArray setMember(const QByteArray& text, const Node& object, const QString& key, const QByteArray& valueText);

// `text` without the member at `index` of `object`, and without the comma
// that separated it from its neighbour.
QByteArray removeMember(const QByteArray& text, const Node& object, std::size_t index);

// The JSON text of a string value.
QByteArray quoted(const QString& text);

} // namespace JsonSourceEdit
