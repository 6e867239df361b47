#include "account/SessionStore.h"

namespace quorvel {

namespace {

const QStringList allKeys{SessionStore::accessTokenKey, SessionStore::refreshTokenKey,
                          SessionStore::userEmailKey};

// One place in the queue of store operations: waits for the previous one, and lets the next one
// go when it is destroyed (at the end of the operation, whichever way it ends).
class Turn {
public:
    explicit Turn(ResumeOnce<bool>& tail)
        : m_previous(tail) {
        tail = m_mine;
    }
    ~Turn() { m_mine.resolve(true); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    const ResumeOnce<bool>& previous() const { return m_previous; }

private:
    ResumeOnce<bool> m_previous;
    ResumeOnce<bool> m_mine;
};

ResumeOnce<bool> settled() {
    ResumeOnce<bool> done;
    done.resolve(true);
    return done;
}

} // namespace

SessionStore::SessionStore(std::shared_ptr<SecureStore> store, QPointer<UserDefaults> defaults)
    : m_state(std::make_shared<State>(State{std::move(store), std::move(defaults), settled()})) {}

QCoro::Task<SessionStore::Loaded> SessionStore::load() {
    return doLoad(m_state);
}

QCoro::Task<std::optional<QString>> SessionStore::save(QString accessToken, QString refreshToken,
                                                       std::optional<QString> email,
                                                       std::function<bool()> stillWanted) {
    return doSave(m_state, std::move(accessToken), std::move(refreshToken), std::move(email),
                  std::move(stillWanted));
}

QCoro::Task<std::optional<QString>> SessionStore::clear() {
    return doClear(m_state);
}

QCoro::Task<> SessionStore::idle() {
    ResumeOnce<bool> tail = m_state->tail;
    co_await tail;
}

QCoro::Task<SessionStore::Loaded> SessionStore::doLoad(std::shared_ptr<State> state) {
    Turn turn(state->tail);
    ResumeOnce<bool> previous = turn.previous();
    co_await previous;

    Loaded loaded;
    QList<std::pair<QString, QString>> moved;
    if (state->defaults) {
        for (const QString& key : allKeys) {
            if (const auto value = state->defaults->stringValue(key))
                moved.append({key, *value});
        }
    }
    if (!moved.isEmpty()) {
        auto written = writeAll(state, moved);
        loaded.unavailableReason = co_await std::move(written);
        // The old copy is erased even when the secure store could not take it: a session must not
        // stay in a plain settings file. It is then kept for this run only.
        if (state->defaults) {
            for (const QString& key : allKeys)
                state->defaults->remove(key);
        }
    }

    Session fromStore;
    for (const QString& key : allKeys) {
        auto reading = state->store->read(key);
        const SecureStoreResult read = co_await std::move(reading);
        std::optional<QString>* field = key == accessTokenKey    ? &fromStore.accessToken
                                        : key == refreshTokenKey ? &fromStore.refreshToken
                                                                 : &fromStore.userEmail;
        if (read.isOk()) {
            *field = read.value;
        } else if (read.status != SecureStoreResult::Status::notFound) {
            loaded.unavailableReason = read.reason;
            break;
        }
    }

    if (loaded.unavailableReason) {
        // A session read only in part is no session: use the one moved from the user defaults,
        // if any, from memory.
        for (const std::pair<QString, QString>& item : moved) {
            if (item.first == accessTokenKey)
                loaded.session.accessToken = item.second;
            else if (item.first == refreshTokenKey)
                loaded.session.refreshToken = item.second;
            else
                loaded.session.userEmail = item.second;
        }
    } else {
        loaded.session = fromStore;
    }
    co_return loaded;
}

QCoro::Task<std::optional<QString>> SessionStore::doSave(std::shared_ptr<State> state, QString accessToken,
                                                         QString refreshToken, std::optional<QString> email,
                                                         std::function<bool()> stillWanted) {
    Turn turn(state->tail);
    ResumeOnce<bool> previous = turn.previous();
    co_await previous;
    if (stillWanted && !stillWanted())
        co_return std::nullopt;
    QList<std::pair<QString, QString>> items{{accessTokenKey, accessToken}, {refreshTokenKey, refreshToken}};
    if (email)
        items.append({userEmailKey, *email});
    auto written = writeAll(state, std::move(items));
    const std::optional<QString> failure = co_await std::move(written);
    co_return failure;
}

QCoro::Task<std::optional<QString>> SessionStore::doClear(std::shared_ptr<State> state) {
    Turn turn(state->tail);
    ResumeOnce<bool> previous = turn.previous();
    co_await previous;
    std::optional<QString> failure;
    for (const QString& key : allKeys) {
        auto removing = state->store->remove(key);
        const SecureStoreResult removed = co_await std::move(removing);
        if (!removed.isOk() && !failure)
            failure = removed.reason;
    }
    if (state->defaults) {
        for (const QString& key : allKeys) {
            if (state->defaults->hasStoredValue(key))
                state->defaults->remove(key);
        }
    }
    co_return failure;
}

// Writes the items in order; on the first failure removes every session item, so the store holds
// either the whole new session or none.
QCoro::Task<std::optional<QString>> SessionStore::writeAll(std::shared_ptr<State> state,
                                                           QList<std::pair<QString, QString>> items) {
    for (const std::pair<QString, QString>& item : items) {
        auto writing = state->store->write(item.first, item.second);
        const SecureStoreResult written = co_await std::move(writing);
        if (written.isOk())
            continue;
        for (const QString& other : allKeys) {
            auto removing = state->store->remove(other);
            co_await std::move(removing);
        }
        co_return written.reason;
    }
    co_return std::nullopt;
}

} // namespace quorvel
