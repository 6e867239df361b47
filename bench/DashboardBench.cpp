// Time to open the home page over a long history: reading every record, the statistics over all
// of them, the day grouping, and the first batch of rows laid out and painted offscreen. The
// page must open in well under 100 ms with 10,000 records.
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/UserDefaults.h"
#include "ui/dashboard/HomeView.h"
#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quorvel {
namespace {

std::unique_ptr<ModelContainer> storeWith(int records) {
    auto store = ModelContainer::openInMemory();
    QSqlDatabase db = QSqlDatabase::database(store->connectionName());
    db.transaction();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < records; ++i) {
        Transcription record = Transcription::create(
            QStringLiteral("Dictation number %1 with a few words of ordinary text to show").arg(i), QString(),
            std::nullopt, i % 3 ? std::optional<QString>(QStringLiteral("Mail")) : std::nullopt, 4.5);
        record.timestamp = now.addSecs(-qint64(i) * 900);
        store->transcriptions().insert(record);
    }
    db.commit();
    return store;
}

void homePageOpen(benchmark::State& state) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("Quorvel.conf")));
    const auto store = storeWith(int(state.range(0)));
    for (auto _ : state) {
        HomeView page(HomeView::Services{store->transcriptions(), HistoryStoreProblem::none, defaults,
                                         Clock::system(), QStringLiteral("Jordan Avery")});
        page.resize(900, 700);
        page.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page.grab());
    }
    state.counters["records"] = double(state.range(0));
}
BENCHMARK(homePageOpen)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quorvel::DesignSystem::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
