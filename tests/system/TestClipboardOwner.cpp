// A Qt application that owns the CLIPBOARD selection for desktop tests of the clipboard snapshot,
// with contents chosen on its command line:
//   --text S          plain text S
//   --image WxH       the test picture of that size (TestImage.h); Qt offers it in every image
//                     format it can write and encodes it when asked, as image editors do
//   --password-hint   marks the contents for clipboard histories as a password
//   --slow N          also offers N formats "application/x-slow-<i>" that a busy owner answers
//                     only after --slow-ms milliseconds each (default 700), listed before the hint
//   --on-request      takes the clipboard only once a line arrives on its standard input
// Prints "STARTED" when it runs, "READY <pid>" once it owns the clipboard and "LOST" when another
// owner takes it.
#include "TestImage.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const QString kHint = QStringLiteral("x-kde-passwordManagerHint");

// Contents whose extra formats take a while to produce, and whose hint comes last.
class OwnerData final : public QMimeData {
public:
    int slowFormats = 0;
    int slowMs = 700;
    bool hint = false;

    QStringList formats() const override {
        QStringList out = QMimeData::formats();
        for (int i = 1; i <= slowFormats; ++i)
            out << QStringLiteral("application/x-slow-%1").arg(i);
        if (hint)
            out << kHint;
        return out;
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format.startsWith(QLatin1String("application/x-slow-"))) {
            QThread::msleep(static_cast<unsigned long>(slowMs));
            return QByteArray("slow ") + format.toLatin1();
        }
        if (format == kHint)
            return hint ? QVariant(QByteArray("secret")) : QVariant();
        return QMimeData::retrieveData(format, type);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption text(QStringLiteral("text"), QString(), QStringLiteral("text"));
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("size"));
    const QCommandLineOption hint(QStringLiteral("password-hint"));
    const QCommandLineOption slow(QStringLiteral("slow"), QString(), QStringLiteral("count"));
    const QCommandLineOption slowMs(QStringLiteral("slow-ms"), QString(), QStringLiteral("ms"));
    const QCommandLineOption onRequest(QStringLiteral("on-request"));
    parser.addOptions({text, image, hint, slow, slowMs, onRequest});
    parser.process(app);

    auto* data = new OwnerData;
    if (parser.isSet(text))
        data->setText(parser.value(text));
    if (parser.isSet(image)) {
        const QStringList size = parser.value(image).split(QLatin1Char('x'));
        data->setImageData(quorvel::test::clipboardTestImage(size.value(0).toInt(), size.value(1).toInt()));
    }
    data->hint = parser.isSet(hint);
    data->slowFormats = parser.value(slow).toInt();
    if (parser.isSet(slowMs))
        data->slowMs = parser.value(slowMs).toInt();

    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto take = [clipboard, data] {
        clipboard->setMimeData(data);
        QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
                say("LOST");
        });
        say("READY " + QByteArray::number(QCoreApplication::applicationPid()));
    };
    say("STARTED");
    QSocketNotifier request(0, QSocketNotifier::Read);
    if (parser.isSet(onRequest)) {
        QObject::connect(&request, &QSocketNotifier::activated, [&request, take] {
            request.setEnabled(false);
            take();
        });
    } else {
        request.setEnabled(false);
        take();
    }
    return app.exec();
}
