#include "platform/net/CloudEndpoint.h"
#include "speech/engines/RealtimeProtocol.h"

#include <gtest/gtest.h>

using quorvel::CloudEndpoint;
using quorvel::RealtimeProtocol;

// The OpenAI root is accepted as users copy it from the client libraries' documentation: with or
// without the API version, with or without a trailing slash. Every direct request (uploads, chat
// completions, the realtime socket) must reach the same paths whichever form is written.
TEST(OpenAIBaseURL, EveryFormOfTheRootReachesTheSamePaths) {
    struct Case {
        const char* root;
        const char* expectedPrefix; // what comes before "/v1/..."
    };
    const Case cases[] = {
        {"http://127.0.0.1:4567", "127.0.0.1:4567"},
        {"http://127.0.0.1:4567/", "127.0.0.1:4567"},
        {"http://127.0.0.1:4567/v1", "127.0.0.1:4567"},
        {"http://127.0.0.1:4567/v1/", "127.0.0.1:4567"},
        {"http://127.0.0.1:4567/v1//", "127.0.0.1:4567"},
        {"https://api.example.com/openai/v1", "api.example.com/openai"},
        {"https://api.example.com/openai/", "api.example.com/openai"},
        // Only a whole "v1" segment is the version: other paths stay as written.
        {"https://api.example.com/gov1", "api.example.com/gov1"},
        {"https://api.example.com/v1beta/", "api.example.com/v1beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        CloudEndpoint::Options options;
        options.openAIBaseURL = QUrl(QString::fromLatin1(c.root));
        const QString scheme = options.openAIBaseURL.scheme();
        const QString prefix = QString::fromLatin1(c.expectedPrefix);

        const CloudEndpoint upload(false, QStringLiteral("/v1/audio/transcriptions"),
                                   QStringLiteral("api/transcribe"), options);
        EXPECT_EQ(upload.url(), QUrl(scheme + "://" + prefix + "/v1/audio/transcriptions"));

        const CloudEndpoint chat(false, QStringLiteral("/v1/chat/completions"), QStringLiteral("api/chat"),
                                 options);
        EXPECT_EQ(chat.url(), QUrl(scheme + "://" + prefix + "/v1/chat/completions"));

        const QString socketScheme = scheme == QLatin1String("https") ? "wss" : "ws";
        EXPECT_EQ(RealtimeProtocol::realtimeURL(options.openAIBaseURL),
                  QUrl(socketScheme + "://" + prefix + "/v1/realtime"));
    }
}
