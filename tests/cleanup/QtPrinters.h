#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for Qt texts (found by argument-dependent lookup of QString's and
// QByteArray's namespace, the global one).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
