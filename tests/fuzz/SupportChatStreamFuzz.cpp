// The support chat's server-sent events, line by line as the stream reader hands them over.
#include "FuzzInput.h"

#include "account/SupportChatStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input = quorvel::fuzz::bytes(data, size);
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        QByteArrayView line = input.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        const auto read = quorvel::SupportChatStreamParser::read(line);
        if (read.text)
            (void)read.text->size();
        start = end + 1;
    }
    return 0;
}
