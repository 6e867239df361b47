#pragma once

#include <QTemporaryDir>

namespace quorvel::test {

/// A private home for one test run: a temporary folder with the XDG config, data, cache and state
/// folders inside it, exported in the environment so tests never touch a real profile. The folder
/// is removed when the object goes; with QUORVEL_TEST_AUDIT_COPY_DIR set (scripts/test), the
/// audit logs written inside it are copied there first, for the check that no secret was logged.
class TestHome {
public:
    TestHome();
    ~TestHome();
    bool isValid() const { return m_root.isValid(); }
    QString path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

} // namespace quorvel::test
