/*
 * Reads wine's text registry files into memory and answers lookups without running wine. load()
 * passes the file's bytes to fromText(), which goes line by line and stores keys and values under
 * lower-case names; the lookups lower-case their arguments too, so case does not matter. Names and
 * strings are unescaped on the way in, so callers pass plain paths with single backslashes.
 * wineRegistryViews() touches no registry and only builds the paths under which a key may be
 * stored.
 */
#include "verify/wineregistry.h"

#include <QFile>

namespace {

bool isOctal(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('7');
}

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The index of the unescaped character close at or after from, or -1.
int closingIndex(const QString &line, int from, QChar close)
{
    // For the text "a\"b" searched from 1, the backslash at 2 skips the quote at 3, and the quote
    // at 5 is returned.
    for (int i = from; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i; // the escaped character, whatever it is
        else if (line.at(i) == close)
            return i;
    }
    return -1;
}

} // namespace

QString unescapeWineRegistryText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 't': out += QChar(9); break;
        case 'n': out += QChar(10); break;
        case 'v': out += QChar(11); break;
        case 'f': out += QChar(12); break;
        case 'r': out += QChar(13); break;
        case 'e': out += QChar(27); break;
        case 'x': {
            ushort code = 0;
            int digits = 0;
            // At most four digits belong to the escape: \x00e9a gives the character 00e9 and then
            // a plain a. With no digit at all the x stands for itself.
            while (digits < 4 && i + 1 < text.size() && isHex(text.at(i + 1))) {
                code = ushort(code * 16 + QString(text.at(++i)).toUShort(nullptr, 16));
                ++digits;
            }
            out += digits ? QChar(code) : QChar(QLatin1Char('x'));
            break;
        }
        default:
            if (isOctal(e)) {
                ushort code = ushort(e.unicode() - '0');
                // Up to three octal digits: \101 gives 1*64 + 0*8 + 1 = 65, the letter A.
                for (int digits = 1; digits < 3 && i + 1 < text.size() && isOctal(text.at(i + 1)); ++digits)
                    code = ushort(code * 8 + (text.at(++i).unicode() - '0'));
                out += QChar(code);
            } else {
                out += e; // "\\", "\"", "\[", "\]" and anything else stand for themselves
            }
        }
    }
    return out;
}

WineRegistry WineRegistry::fromText(const QByteArray &text)
{
    WineRegistry registry;
    Key *current = nullptr;
    bool continuing = false; // inside a value written over several lines (hex data ends them with "\")
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &rawLine : lines) {
        // Everything above 127 is escaped: the file is ASCII.
        QString line = QString::fromLatin1(rawLine);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Tested before anything else so that the rest of a long hex value is not read as a key or
        // a value. These lines are dropped; the stored value keeps its first line only.
        if (continuing) {
            continuing = line.endsWith(QLatin1Char('\\'));
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            current = nullptr;
            const int close = closingIndex(line, 1, QLatin1Char(']'));
            if (close < 0)
                continue;
            const QString path = unescapeWineRegistryText(line.mid(1, close - 1));
            const QString lower = path.toLower();
            // A path that appears twice shares one entry, which keeps the first spelling, and
            // later values replace earlier ones of the same name. current is set only after this
            // insertion, so no older pointer into the container is used.
            Key &key = registry.byLowerPath[lower];
            if (key.path.isEmpty())
                key.path = path;
            current = &key;
            continue;
        }
        if (!current || line.isEmpty())
            continue;

        QString name;
        int equals = -1;
        if (line.startsWith(QLatin1Char('@'))) {
            // The default value has no name and is stored under the empty one; stringValue() finds
            // it with an empty name.
            equals = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            const int close = closingIndex(line, 1, QLatin1Char('"'));
            if (close < 0)
                continue;
            name = unescapeWineRegistryText(line.mid(1, close - 1));
            // In "Publisher"="X" the closing quote is at 10, so the equals sign must be at 11 and
            // the data starts at 12.
            equals = close + 1;
        } else {
            continue; // "#time=", "#link" and the like
        }
        if (equals >= line.size() || line.at(equals) != QLatin1Char('='))
            continue;

        QString data = line.mid(equals + 1);
        Value value;
        // Some strings carry a type in front: str(2):"abc" is cut after the first "):" and then
        // read like a plain string.
        if (data.startsWith(QLatin1String("str("))) {
            const int colon = data.indexOf(QLatin1String("):"));
            if (colon > 0)
                data = data.mid(colon + 2);
        }
        if (data.startsWith(QLatin1Char('"'))) {
            const int close = closingIndex(data, 1, QLatin1Char('"'));
            if (close < 0)
                continue;
            value.isString = true;
            value.text = unescapeWineRegistryText(data.mid(1, close - 1));
        } else {
            // Not a string: the raw text is kept, hasValue() finds it and stringValue() returns
            // null.
            value.text = data;
            continuing = data.endsWith(QLatin1Char('\\'));
        }
        current->values.insert(name.toLower(), value);
    }
    return registry;
}

bool WineRegistry::load(const QString &path, WineRegistry &registry, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取注册表文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    // registry changes only on success; on failure the caller's object keeps its earlier content
    // and error is set.
    registry = fromText(file.readAll());
    return true;
}

bool WineRegistry::hasKey(const QString &key) const
{
    return byLowerPath.contains(key.toLower());
}

bool WineRegistry::hasValue(const QString &key, const QString &name) const
{
    const auto it = byLowerPath.constFind(key.toLower());
    return it != byLowerPath.cend() && it->values.contains(name.toLower());
}

QString WineRegistry::stringValue(const QString &key, const QString &name) const
{
    const auto it = byLowerPath.constFind(key.toLower());
    if (it == byLowerPath.cend())
        return QString();
    const auto value = it->values.constFind(name.toLower());
    if (value == it->values.cend() || !value->isString)
        return QString();
    // An empty string is still a value: not null.
    return value->text.isNull() ? QStringLiteral("") : value->text;
}

QStringList WineRegistry::keys() const
{
    QStringList all;
    for (const Key &key : byLowerPath)
        all << key.path;
    all.sort(Qt::CaseInsensitive);
    return all;
}

QStringList wineRegistryViews(const QString &key)
{
    QStringList views{key};
    const QString software = QStringLiteral("Software\\");
    const QString classes = QStringLiteral("Software\\Classes\\");
    if (key.startsWith(classes, Qt::CaseInsensitive))
        views << classes + QStringLiteral("Wow6432Node\\") + key.mid(classes.size());
    if (key.startsWith(software, Qt::CaseInsensitive))
        views << software + QStringLiteral("Wow6432Node\\") + key.mid(software.size());
    return views;
}
