#include "Utilities/JsonSourceEdit.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonSourceEdit {

namespace {

constexpr int kMaxDepth = 1024;

class Parser {
public:
    explicit Parser(const QByteArray& text) : m_text(text), m_size(text.size()) {}

    std::optional<Node> document()
    {
        skipSpace();
        Node root;
        if (!value(root, 0))
            return std::nullopt;
        skipSpace();
        if (m_pos != m_size)
            return std::nullopt;
        return root;
    }

private:
    char peek() const { return m_pos < m_size ? m_text.at(m_pos) : '\0'; }

    void skipSpace()
    {
        while (m_pos < m_size) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool value(Node& node, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        node.begin = m_pos;
        bool ok = false;
        switch (peek()) {
        case '{': node.kind = Node::Kind::object; ok = object(node, depth); break;
        case '[': node.kind = Node::Kind::array; ok = array(node, depth); break;
        case '"': node.kind = Node::Kind::string; ok = string(); break;
        case 't': node.kind = Node::Kind::literal; ok = word("true"); break;
        case 'f': node.kind = Node::Kind::literal; ok = word("false"); break;
        case 'n': node.kind = Node::Kind::literal; ok = word("null"); break;
        default: node.kind = Node::Kind::number; ok = number(); break;
        }
        node.end = m_pos;
        return ok;
    }

    bool object(Node& node, int depth)
    {
        ++m_pos; // {
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return false;
            Node member;
            member.keyBegin = m_pos;
            if (!string())
                return false;
            member.keyEnd = m_pos;
            const std::optional<QString> key = decodeKey(member.keyBegin, member.keyEnd);
            if (!key)
                return false;
            member.key = *key;
            skipSpace();
            if (peek() != ':')
                return false;
            ++m_pos;
            skipSpace();
            if (!value(member, depth + 1))
                return false;
            node.children.push_back(std::move(member));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return true;
            }
            return false;
        }
    }

    bool array(Node& node, int depth)
    {
        ++m_pos; // [
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            Node element;
            if (!value(element, depth + 1))
                return false;
            node.children.push_back(std::move(element));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return true;
            }
            return false;
        }
    }

    static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool string()
    {
        ++m_pos; // "
        while (m_pos < m_size) {
            const unsigned char c = static_cast<unsigned char>(m_text.at(m_pos));
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++m_pos;
                const char escape = peek();
                if (escape == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        if (m_pos + i >= m_size || !isHex(m_text.at(m_pos + i)))
                            return false;
                    }
                    m_pos += 5;
                    continue;
                }
                if (escape == '\0' || !QByteArrayView("\"\\/bfnrt").contains(escape))
                    return false;
            }
            ++m_pos;
        }
        return false;
    }

    bool word(const char* literal)
    {
        const QByteArrayView expected(literal);
        if (m_size - m_pos < expected.size() || QByteArrayView(m_text.constData() + m_pos, expected.size()) != expected)
            return false;
        m_pos += expected.size();
        return true;
    }

    bool number()
    {
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_pos;
        } else {
            return false;
        }
        if (peek() == '.') {
            ++m_pos;
            if (!isDigit(peek()))
                return false;
            while (isDigit(peek()))
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!isDigit(peek()))
                return false;
            while (isDigit(peek()))
                ++m_pos;
        }
        return true;
    }

    std::optional<QString> decodeKey(qsizetype begin, qsizetype end) const
    {
        const QByteArray raw = m_text.mid(begin, end - begin);
        if (!raw.contains('\\'))
            return QString::fromUtf8(raw.mid(1, raw.size() - 2));
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + raw + ']');
        if (!wrapped.isArray() || !wrapped.array().at(0).isString())
            return std::nullopt;
        return wrapped.array().at(0).toString();
    }

    const QByteArray& m_text;
    const qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

std::vector<const Node*> Node::members(const QString& name) const
{
    std::vector<const Node*> found;
    if (kind != Kind::object)
        return found;
    for (const Node& child : children) {
        if (child.key == name)
            found.push_back(&child);
    }
    return found;
}

std::optional<Node> parse(const QByteArray& text)
{
    return Parser(text).document();
}

QByteArray quoted(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray setMember(const QByteArray& text, const Node& object, const QString& key, const QByteArray& valueText)
{
    QByteArray result = text;
    for (const Node& member : object.children) {
        if (member.key == key)
            return result.replace(member.begin, member.end - member.begin, valueText);
    }
    if (object.children.empty())
        return result.insert(object.begin + 1, quoted(key) + ": " + valueText);
    // Written as the last member is: the white space that leads it, and the
    // white space around its colon.
    const Node& last = object.children.back();
    qsizetype leadBegin = last.keyBegin;
    while (leadBegin > object.begin + 1 && text.at(leadBegin - 1) != ',' && text.at(leadBegin - 1) != '{')
        --leadBegin;
    const QByteArray lead = text.mid(leadBegin, last.keyBegin - leadBegin);
    const QByteArray colon = text.mid(last.keyEnd, last.begin - last.keyEnd);
    return result.insert(last.end, ',' + lead + quoted(key) + colon + valueText);
}

QByteArray removeMember(const QByteArray& text, const Node& object, std::size_t index)
{
    QByteArray result = text;
    const std::vector<Node>& members = object.children;
    if (index >= members.size())
        return result;
    if (members.size() == 1)
        return result.remove(object.begin + 1, object.end - 1 - (object.begin + 1));
    if (index > 0)
        return result.remove(members[index - 1].end, members[index].end - members[index - 1].end);
    return result.remove(members[0].keyBegin, members[1].keyBegin - members[0].keyBegin);
}

} // namespace JsonSourceEdit
