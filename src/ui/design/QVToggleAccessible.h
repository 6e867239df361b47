#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class QVToggle;

/// What assistive technologies read of a `QVToggle`: one check-box element (its children
/// combined) named by the label, checked when on, with the value "on" or "off", and a toggle
/// action.
class QVToggleAccessible : public QAccessibleWidget {
public:
    explicit QVToggleAccessible(QWidget* toggle);

    /// Registers the interface with Qt's accessibility factory (once per process).
    static void install();

    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QVToggle* toggle() const;
};

} // namespace quorvel
