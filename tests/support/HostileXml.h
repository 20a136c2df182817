#ifndef HOSTILEXML_H
#define HOSTILEXML_H

// Markup far past what the program writes, which held the DOM parser for minutes: deep nesting, one
// element with very many attributes, and a document type that declares very many attributes with
// defaults. Built in one allocation, so that making a million attributes costs a loaded machine
// little next to the refusal the tests time.

#include <QByteArray>

#include <charconv>

// `depth` elements "a", each inside the one before.
inline QByteArray nestedElements(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// `count` names " a0" ... each followed by `after`.
inline QByteArray numberedNames(int count, const QByteArray& after)
{
    QByteArray names;
    names.reserve(qsizetype(count) * (10 + after.size()));
    char digits[12];
    for (int i = 0; i < count; ++i) {
        const char* end = std::to_chars(digits, digits + sizeof(digits), i).ptr;
        names.append(" a", 2).append(digits, end - digits).append(after);
    }
    return names;
}

// `count` attributes " a0=V a1=V ...", V being `quotedValue` as given, quotes included.
inline QByteArray manyAttributes(int count, const QByteArray& quotedValue = "''")
{
    return numberedNames(count, '=' + quotedValue);
}

// A document type `name` whose internal subset gives each `element` `count` attributes with
// defaults, which the readers add to every such element.
inline QByteArray attributeDefaults(const QByteArray& name, const QByteArray& element, int count)
{
    return "<!DOCTYPE " + name + " [<!ATTLIST " + element + numberedNames(count, " CDATA \"1\"") + ">]>";
}

#endif
