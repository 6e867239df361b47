#include "platform/SettingsFileGuard.h"

#include <QMetaType>
#include <QString>
#include <QStringDecoder>

#include <functional>

namespace quorvel {

namespace {

struct IniLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // offset into the text, -1 when the line has no '='
};

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next logical line, split where Qt's reader splits it: at a newline outside quotes or at
// an unquoted ';' (the rest of that line is a comment). A backslash takes the next character
// with it, so an escaped newline continues the line. Returns false at the end of the text.
bool nextLine(QByteArrayView data, qsizetype& position, IniLine& line) {
    const qsizetype size = data.size();
    qsizetype start = position;
    while (start < size && isLineSpace(data[start]))
        ++start;
    qsizetype equals = -1;
    bool quoted = false;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1)
                ++start;
            else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isLineSpace(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    position = i;
    line = IniLine{start, i - start, equals};
    return line.length > 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

char simpleEscape(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return 0;
    }
}

// Decodes a value into the elements Qt's reader makes of it (one, or a comma-separated list),
// as far as deciding what each element starts with needs: quotes, escapes, the spaces skipped
// before an element and after a closing quote. Trailing spaces are left on: the decision only
// looks at an element's start.
void forEachElement(QByteArrayView value, const std::function<void(const QString&)>& visit) {
    QString element;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype size = value.size();
    const auto skipSpaces = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    skipSpaces();
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            if (++i >= size)
                break;
            const char escaped = value[i++];
            if (const char simple = simpleEscape(escaped)) {
                element += QLatin1Char(simple);
            } else if (escaped == 'x' || octalDigit(escaped) >= 0) {
                // Digits run on as long as they come; the code wraps at 16 bits, as Qt's does.
                const bool hex = escaped == 'x';
                char16_t code = hex ? 0 : char16_t(octalDigit(escaped));
                bool any = !hex;
                while (i < size) {
                    const int digit = hex ? hexDigit(value[i]) : octalDigit(value[i]);
                    if (digit < 0)
                        break;
                    code = char16_t((code << (hex ? 4 : 3)) + digit);
                    any = true;
                    ++i;
                }
                if (any)
                    element += QChar(code);
            } else if (escaped == '\n' || escaped == '\r') {
                if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != escaped)
                    ++i;
            }
            // Any other escaped character is dropped.
        } else if (c == '"') {
            ++i;
            quoted = !quoted;
            if (!quoted)
                skipSpaces();
        } else if (c == ',' && !quoted) {
            visit(element);
            element.clear();
            ++i;
            skipSpaces();
        } else {
            qsizetype end = i + 1;
            while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
                ++end;
            element += fromUtf8(value.sliced(i, end - i));
            i = end;
        }
    }
    visit(element);
}

// QDataStream decodes these without reserving anything from a stored count: numbers, bool,
// QChar, and QString, QByteArray, QDate, QTime, QDateTime (whose texts are read in bounded steps).
bool isSafeVariantType(quint32 typeId) {
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

bool isUnsafeElement(const QString& element) {
    static const QLatin1String variantPrefix("@Variant(");
    if (!element.startsWith(variantPrefix))
        return false;
    // Qt hands the rest to QDataStream as Latin-1; a stream shorter than its type fails at once.
    const QByteArray stream = element.sliced(variantPrefix.size()).left(4).toLatin1();
    if (stream.size() < 4)
        return false;
    const quint32 typeId = (quint32(uchar(stream[0])) << 24) | (quint32(uchar(stream[1])) << 16) |
                           (quint32(uchar(stream[2])) << 8) | quint32(uchar(stream[3]));
    return !isSafeVariantType(typeId);
}

} // namespace

SettingsFileGuard::Vetted SettingsFileGuard::vet(QByteArrayView text) {
    Vetted vetted;
    QByteArrayView data = text;
    qsizetype bomSize = 0;
    if (data.startsWith("\xef\xbb\xbf")) {
        bomSize = 3;
        data = data.sliced(3);
    }
    QList<IniLine> dropped;
    qsizetype position = 0;
    IniLine line;
    while (nextLine(data, position, line)) {
        if (data[line.start] == '[') {
            if (!data.sliced(line.start, line.length).contains(']'))
                vetted.malformed = true;
            continue;
        }
        if (line.equals < 0) {
            vetted.malformed = true;
            continue;
        }
        bool unsafe = false;
        forEachElement(data.sliced(line.equals + 1, line.start + line.length - line.equals - 1),
                       [&unsafe](const QString& element) { unsafe = unsafe || isUnsafeElement(element); });
        if (!unsafe)
            continue;
        dropped.append(line);
        vetted.droppedKeys.append(
            QString::fromUtf8(data.sliced(line.start, line.equals - line.start).trimmed()));
    }
    if (dropped.isEmpty()) {
        vetted.text = text.toByteArray();
        return vetted;
    }
    vetted.text.reserve(text.size());
    vetted.text.append(text.first(bomSize));
    qsizetype copied = 0;
    for (const IniLine& each : dropped) {
        vetted.text.append(data.sliced(copied, each.start - copied));
        copied = each.start + each.length;
    }
    vetted.text.append(data.sliced(copied));
    return vetted;
}

} // namespace quorvel
