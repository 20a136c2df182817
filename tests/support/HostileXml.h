#ifndef HOSTILEXML_H
#define HOSTILEXML_H

// Markup far past what the program writes, which held the DOM parser for minutes: deep nesting and
// one element with very many attributes. Built in one allocation, so that making a million
// attributes costs a loaded machine little next to the refusal the tests time.

#include <QByteArray>

#include <charconv>

// `depth` elements "a", each inside the one before.
inline QByteArray nestedElements(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// `count` attributes " a0=V a1=V ...", V being `quotedValue` as given, quotes included.
inline QByteArray manyAttributes(int count, const QByteArray& quotedValue = "''")
{
    QByteArray attributes;
    attributes.reserve(qsizetype(count) * (11 + quotedValue.size()));
    char digits[12];
    for (int i = 0; i < count; ++i) {
        const char* end = std::to_chars(digits, digits + sizeof(digits), i).ptr;
        attributes.append(" a", 2).append(digits, end - digits).append('=').append(quotedValue);
    }
    return attributes;
}

#endif
