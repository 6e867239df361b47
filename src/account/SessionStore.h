#pragma once

#include "base/ResumeOnce.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/secure/SecureStore.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

/// The signed-in session as kept between runs: three items of the secure store, "com.quorvel.accessToken",
/// "com.quorvel.refreshToken" and "com.quorvel.userEmail".
///
/// Operations run one at a time in call order (a sign-out's clearing always lands after the
/// writes started before it). A save is all or nothing: when one item can't be written, the
/// items are removed again, so the store never holds half of a session. A session that an older
/// version left in the user defaults under the same names is moved into the secure store by
/// `load()` and erased from the user defaults, also when the secure store can't take it (the
/// session is then handed back for this run only and never stays in clear).
///
/// Nothing here logs a value. Main thread only; the object may be destroyed while an operation
/// runs, which then still finishes.
class SessionStore {
public:
    /// The secure store's item names: the names older versions used in the user defaults.
    static inline const QString& accessTokenKey = SettingsKeys::legacyAccessToken;
    static inline const QString& refreshTokenKey = SettingsKeys::legacyRefreshToken;
    static inline const QString& userEmailKey = SettingsKeys::legacyUserEmail;

    struct Session {
        std::optional<QString> accessToken;
        std::optional<QString> refreshToken;
        std::optional<QString> userEmail;
    };

    struct Loaded {
        Session session;
        /// Why the secure store could not be read or written ("… unavailable, because …").
        std::optional<QString> unavailableReason;
    };

    /// `store` is shared with the caller; `defaults` may be null (no old session to move).
    SessionStore(std::shared_ptr<SecureStore> store, QPointer<UserDefaults> defaults);

    /// Moves an old user-defaults session into the secure store, then reads the session. Items the
    /// store can't give are nothing, and `unavailableReason` says why; a session moved from the
    /// user defaults is then returned from memory.
    QCoro::Task<Loaded> load();

    /// Writes both tokens and, when given, the e-mail (a stored e-mail stays otherwise). When its
    /// turn comes and `stillWanted` says no, writes nothing. Result: nothing when stored (or
    /// skipped), else the reason; the items are then removed.
    QCoro::Task<std::optional<QString>> save(QString accessToken, QString refreshToken,
                                             std::optional<QString> email, std::function<bool()> stillWanted);

    /// Deletes the three items and the three old user-defaults keys. Result: nothing, or why an
    /// item could not be deleted.
    QCoro::Task<std::optional<QString>> clear();

    /// Finishes once every operation started before it has finished.
    QCoro::Task<> idle();

private:
    struct State {
        std::shared_ptr<SecureStore> store;
        QPointer<UserDefaults> defaults;
        ResumeOnce<bool> tail;
    };

    static QCoro::Task<Loaded> doLoad(std::shared_ptr<State> state);
    static QCoro::Task<std::optional<QString>> doSave(std::shared_ptr<State> state, QString accessToken,
                                                      QString refreshToken, std::optional<QString> email,
                                                      std::function<bool()> stillWanted);
    static QCoro::Task<std::optional<QString>> doClear(std::shared_ptr<State> state);
    static QCoro::Task<std::optional<QString>> writeAll(std::shared_ptr<State> state,
                                                        QList<std::pair<QString, QString>> items);

    std::shared_ptr<State> m_state;
};

} // namespace quorvel
