#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// A registry hive as wine saves it in a prefix ("system.reg" for HKEY_LOCAL_MACHINE, "user.reg"
// for HKEY_CURRENT_USER) once its wine server has ended: read straight from the text, which is
// far quicker than asking wine's reg.exe key by key. Key paths are relative to the hive's root
// ("Software\Classes\.txt"), "\" separated; key and value names compare without regard to case.
// The 32-bit view is part of the same file (below "Software\Wow6432Node" and
// "Software\Classes\Wow6432Node"); wineRegistryViews names both places of a key.
class WineRegistry {
public:
    // Reads the text of a .reg file wine saved. Lines it does not understand are skipped.
    static WineRegistry fromText(const QByteArray &text);
    // False with the reason in error when the file cannot be read.
    static bool load(const QString &path, WineRegistry &registry, QString &error);

    bool hasKey(const QString &key) const;
    // Whether the key holds a value of this name (empty: its default value), of any type.
    bool hasValue(const QString &key, const QString &name) const;
    // A string value's text (REG_SZ, and the str(n) types); null when the key or value is missing
    // or not a string.
    QString stringValue(const QString &key, const QString &name) const;
    // Every key the file names, as it spells them.
    QStringList keys() const;

private:
    struct Value {
        bool isString = false;
        QString text;
    };
    struct Key {
        QString path;
        QHash<QString, Value> values; // by lower-case name, "" the default value
    };
    QHash<QString, Key> byLowerPath;
};

// Decodes a string as wine writes it between quotes or brackets: "\\", "\"", "\[", "\]", the C
// escapes \a \b \t \n \v \f \r, "\e", octal "\NNN" (1-3 digits) and "\xHHHH" (1-4 hex digits).
QString unescapeWineRegistryText(const QString &text);

// The places a key below HKEY_LOCAL_MACHINE may be found in: the key itself (the 64-bit view)
// and where the 32-bit view keeps it ("Software\X" also as "Software\Wow6432Node\X", and a key
// of "Software\Classes\X" also as "Software\Classes\Wow6432Node\X").
QStringList wineRegistryViews(const QString &key);
