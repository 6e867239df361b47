#pragma once

#include "ui/shell/PermissionPageModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class PermissionsManager;
class QVCard;
class QVLabel;

/// One of the wizard's four permission pages: symbol, title, explanation, the action button,
/// "Check Again" (and "Skip for Now" on the speech page), and below them "Granted" or, for the two
/// X11 grants, why they are missing. The status follows the permissions manager's flag as it
/// changes; a grant never moves the wizard on.
///
/// The input-monitoring page checks its grant each time it comes on screen (the wizard's own
/// checks leave it out), so an X11 session shows "Granted" at once. `permissions` may be null: the
/// page then shows the permission as missing and its buttons do nothing. Main thread.
class OnboardingPermissionPage : public QWidget {
    Q_OBJECT

public:
    OnboardingPermissionPage(PermissionPageModel model, PermissionsManager* permissions,
                             std::function<void()> skipForNow = {}, QWidget* parent = nullptr);

    const PermissionPageModel& model() const { return m_model; }
    PermissionPageModel::Status status() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runAction();
    void checkAgain();
    void refreshStatus();
    bool isGranted() const;
    QString reason() const;

    PermissionPageModel m_model;
    QPointer<PermissionsManager> m_permissions;
    PermissionPageModel::Status m_status;
    QWidget* m_granted;
    QVCard* m_hint;
    QVLabel* m_hintText;
};

} // namespace quorvel
