#pragma once

#include <QString>

#include <optional>

namespace lc {

// Where remembered login passwords are kept, by account set and login name.
// Every call fails soft: a store that cannot be reached answers false /
// nullopt and never blocks for long.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    virtual bool available() = 0;
    virtual bool store(const QString& accountSet, const QString& loginName, const QString& password) = 0;
    virtual std::optional<QString> lookup(const QString& accountSet, const QString& loginName) = 0;
    virtual bool clear(const QString& accountSet, const QString& loginName) = 0;
};

// The desktop keyring (the freedesktop Secret Service, through libsecret).
// It is used only when a session bus is there and the service runs on it or
// can be started by it; each call waits at most timeoutMs for the service.
// LANCHUAN_NO_KEYRING=1 turns it off (tests, kiosks).
class Keyring final : public PasswordStore {
public:
    explicit Keyring(int timeoutMs = 3000) : m_timeoutMs(timeoutMs) {}

    bool available() override;
    bool store(const QString& accountSet, const QString& loginName, const QString& password) override;
    std::optional<QString> lookup(const QString& accountSet, const QString& loginName) override;
    bool clear(const QString& accountSet, const QString& loginName) override;

private:
    int m_timeoutMs;
    std::optional<bool> m_available;
};

} // namespace lc
