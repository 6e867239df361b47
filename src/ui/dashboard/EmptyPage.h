#pragma once

#include <QWidget>

namespace quorvel {

/// A page with nothing on it yet: the dashboard's background only. Tabs whose page is not built
/// show it.
class EmptyPage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPage(QWidget* parent = nullptr);
};

} // namespace quorvel
