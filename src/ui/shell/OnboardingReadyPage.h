#pragma once

#include "ui/shell/ReadyPageModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace quorvel {

class PermissionsManager;
class QVLabel;
class QVSymbol;

/// The wizard's summary: "You're All Set!", the push-to-talk shortcut to press, and a card with a
/// check or a cross for each of the four grants. Each time the page comes on screen it checks all
/// four (microphone, accessibility, input monitoring, speech recognition, in that order); the rows
/// follow the flags as they change. `permissions` may be null (every row a cross). Main thread.
class OnboardingReadyPage : public QWidget {
    Q_OBJECT

public:
    OnboardingReadyPage(PermissionsManager* permissions, const QString& shortcutName,
                        QWidget* parent = nullptr);

    QList<ReadyPageModel::Row> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRows();

    QPointer<PermissionsManager> m_permissions;
    QList<ReadyPageModel::Row> m_rows;
    QList<QVSymbol*> m_rowSymbols;
};

} // namespace quorvel
