/*
 * Builds the summary page and keeps its permission card current. The rows come from
 * `ReadyPageModel::rows` applied to the four flags. The constructor makes one symbol per row and
 * stores it in `m_rowSymbols` in row order. Whenever a grant signal fires or the page is shown,
 * `refreshRows` rebuilds the rows and recolours those symbols by index. The name labels beside the
 * symbols keep the text they were given at construction.
 */
#include "ui/shell/OnboardingReadyPage.h"

#include "system/PermissionsManager.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/OnboardingPageParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// A null manager gives value-initialised flags. Otherwise the braces fill the fields in
// declaration order, so this order must match `ReadyPageModel::Flags`.
ReadyPageModel::Flags flagsOf(const PermissionsManager* permissions) {
    if (!permissions)
        return {};
    return {permissions->microphoneGranted(), permissions->accessibilityGranted(),
            permissions->inputMonitoringGranted(), permissions->speechRecognitionGranted()};
}
} // namespace

OnboardingReadyPage::OnboardingReadyPage(PermissionsManager* permissions, const QString& shortcutName,
                                         QWidget* parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_rows(ReadyPageModel::rows(flagsOf(permissions))) {
    setObjectName(QStringLiteral("onboardingReadyPage"));
    QVBoxLayout* column = OnboardingPageParts::column(this, OnboardingPageParts::compactSpacing);
    OnboardingPageParts::addCentred(
        column, OnboardingPageParts::symbol(QStringLiteral("checkmark.circle.fill"), 48, Color::qvSuccess()));
    OnboardingPageParts::addCentred(column,
                                    OnboardingPageParts::largeTitle(QStringLiteral("You're All Set!")));
    QVLabel* sentence = OnboardingPageParts::text(ReadyPageModel::sentence(shortcutName));
    sentence->setObjectName(QStringLiteral("readySentence"));
    column->addWidget(sentence);

    auto* rows = new QWidget;
    DesignSystem::setRole(rows, QVRole::clear);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(4, 4, 4, 4);
    rowColumn->setSpacing(8);
    for (const ReadyPageModel::Row& row : m_rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // The symbol is two pixels above body size (15), in the success colour when granted and
        // the danger colour otherwise.
        auto* symbol = new QVSymbol(row.symbol(), OnboardingPageParts::bodySize + 2,
                                    row.granted ? Color::qvSuccess() : Color::qvDanger());
        symbol->setObjectName(QStringLiteral("readyRowSymbol"));
        m_rowSymbols << symbol;
        line->addWidget(symbol);
        line->addWidget(
            new QVLabel(row.name, Font::system(OnboardingPageParts::bodySize), ColorToken::qvTextPrimary));
        line->addStretch();
        rowColumn->addLayout(line);
    }
    auto* card = new QVCard(rows);
    card->setObjectName(QStringLiteral("readyPermissionCard"));
    column->addWidget(card);

    // All four signals refresh the card, since it shows every grant.
    if (m_permissions) {
        const auto refresh = [this] { refreshRows(); };
        connect(m_permissions, &PermissionsManager::microphoneGrantedChanged, this, refresh);
        connect(m_permissions, &PermissionsManager::accessibilityGrantedChanged, this, refresh);
        connect(m_permissions, &PermissionsManager::inputMonitoringGrantedChanged, this, refresh);
        connect(m_permissions, &PermissionsManager::speechRecognitionGrantedChanged, this, refresh);
    }
}

void OnboardingReadyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (PermissionsManager* permissions = m_permissions) {
        // Asks for fresh values of all four grants before redrawing. `refreshRows` runs after them
        // in any case, so the card matches the flags even when no signal fires.
        permissions->checkMicrophone();
        permissions->checkAccessibility();
        permissions->checkInputMonitoring();
        permissions->checkSpeechRecognition();
    }
    refreshRows();
}

void OnboardingReadyPage::refreshRows() {
    m_rows = ReadyPageModel::rows(flagsOf(m_permissions));
    // Bounding the index by both lists keeps it in range if the model returns a different number
    // of rows than were built. Any extra rows then get no symbol.
    for (qsizetype i = 0; i < m_rows.size() && i < m_rowSymbols.size(); ++i) {
        m_rowSymbols[i]->setSymbol(m_rows[i].symbol());
        m_rowSymbols[i]->setColor(m_rows[i].granted ? Color::qvSuccess() : Color::qvDanger());
    }
}

} // namespace quorvel
