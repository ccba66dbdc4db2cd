/*
 * Keeps login passwords in the desktop's Secret Service through libsecret's asynchronous calls,
 * made to look synchronous. The three password operations first ask available(), whose answer is
 * worked out once and kept. They then build a BoundedCall, start the libsecret call with it as
 * user data, and let wait() turn a private main context until done() delivers the result. The
 * matching _finish function must read that result before finish() releases it. Errors are cleared
 * here and reach the caller only as false or nullopt.
 */
#include "platform/Keyring.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <libsecret/secret.h>

namespace lc {

namespace {

const char* const kSecretsName = "org.freedesktop.secrets";

// The attribute names must match those that store(), lookup() and clear() pass in their argument
// lists. The entry with a null name ends the attribute list.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.lanchuan.Login",
        SECRET_SCHEMA_NONE,
        {
            {"accountset", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"login", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Whether a session bus can be reached without starting one: GLib would
// otherwise try to launch a bus (dbus-launch) when no address is known.
bool sessionBusConfigured()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        // unix:path=/run/user/1000/bus[,guid=...]: the socket must exist.
        const QString prefix = QStringLiteral("unix:path=");
        if (address.startsWith(prefix)) {
            // Cuts at the first comma, then at the first semicolon, which separates alternative
            // addresses: "unix:path=/run/user/1000/bus,guid=ab" gives "/run/user/1000/bus".
            const QString path = address.mid(prefix.size()).section(u',', 0, 0).section(u';', 0, 0);
            return QFileInfo::exists(path);
        }
        // Other kinds of address have no socket file to look for here; serviceOnBus() finds out
        // whether they answer.
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return false;
    // GLib finds $XDG_RUNTIME_DIR/bus only through the address variable.
    const QByteArray a = "unix:path=" + QFile::encodeName(runtime + QStringLiteral("/bus"));
    // Changes the environment of the whole process, so it has to happen before serviceOnBus() asks
    // GLib for the bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", a);
    return true;
}

// Runs libsecret's asynchronous calls in a private main context, so that a
// service that does not answer is given up after the time-out instead of
// D-Bus's default of 25 seconds.
class BoundedCall {
public:
    explicit BoundedCall(int timeoutMs) : m_cancel(g_cancellable_new())
    {
        // One context serves all BoundedCalls. While it is the thread default, asynchronous calls
        // started on this thread deliver their callbacks to it, so the object must be built before
        // the libsecret call starts.
        static GMainContext* ctx = g_main_context_new();
        m_ctx = ctx;
        g_main_context_push_thread_default(m_ctx);
        m_timer = g_timeout_source_new(guint(timeoutMs));
        g_source_set_callback(
            m_timer,
            [](gpointer data) -> gboolean {
                // Cancelling does not end wait() directly: the pending call completes with an
                // error, and its callback sets m_result.
                g_cancellable_cancel(static_cast<GCancellable*>(data));
                return G_SOURCE_REMOVE;
            },
            m_cancel, nullptr);
        g_source_attach(m_timer, m_ctx);
    }
    ~BoundedCall()
    {
        // The timer goes first because its callback holds m_cancel without a reference of its own.
        // The pop must undo the constructor's push on the same thread, so a BoundedCall has to be
        // destroyed where it was made.
        g_source_destroy(m_timer);
        g_source_unref(m_timer);
        g_main_context_pop_thread_default(m_ctx);
        g_object_unref(m_cancel);
    }
    // A copy would release the timer and the cancellable a second time, and done() writes to the
    // address given when the call started.
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* cancellable() const { return m_cancel; }
    static void done(GObject*, GAsyncResult* result, gpointer self)
    {
        auto* call = static_cast<BoundedCall*>(self);
        // The caller's reference lasts only for the callback; this extra one keeps the result
        // until finish().
        call->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }
    // Waits for the callback (a cancelled call completes too).
    GAsyncResult* wait()
    {
        // TRUE makes each turn sleep until a source is ready, so the loop does not spin.
        while (!m_result)
            g_main_context_iteration(m_ctx, TRUE);
        return m_result;
    }
    void finish()
    {
        if (m_result)
            g_object_unref(m_result);
        m_result = nullptr;
    }

private:
    GMainContext* m_ctx;
    GCancellable* m_cancel;
    GSource* m_timer;
    // Null until done() has run, which is what wait() tests.
    GAsyncResult* m_result = nullptr;
};

// True when the Secret Service runs on the session bus or can be started by it.
bool serviceOnBus(int timeoutMs)
{
    // The time-out bounds each of the two bus queries separately. A failed query counts as "not
    // found".
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
        &error);
    if (owner) {
        // "(b)" writes a gboolean, which is an int, so the address of a bool must not be passed.
        gboolean has = FALSE;
        g_variant_get(owner, "(b)", &has);
        found = has;
        g_variant_unref(owner);
    }
    g_clear_error(&error);
    // Nobody owns the name yet, but the bus may be able to start the service on first use.
    if (!found) {
        GVariant* names = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
            &error);
        if (names) {
            GVariantIter* it = nullptr;
            // "&s" borrows the text from the variant, so names must outlive the loop.
            const gchar* name = nullptr;
            g_variant_get(names, "(as)", &it);
            while (g_variant_iter_loop(it, "&s", &name))
                if (g_strcmp0(name, kSecretsName) == 0)
                    found = true;
            g_variant_iter_free(it);
            g_variant_unref(names);
        }
        g_clear_error(&error);
    }
    g_object_unref(bus);
    return found;
}

} // namespace

// The first answer holds for the life of the object: a service that appears later is not noticed.
// The variable is read as an integer, so a text such as "yes" counts as 0 and leaves the keyring
// on.
bool Keyring::available()
{
    if (!m_available) {
        if (qEnvironmentVariableIntValue("LANCHUAN_NO_KEYRING") != 0)
            m_available = false;
        else
            m_available = sessionBusConfigured() && serviceOnBus(m_timeoutMs);
    }
    return *m_available;
}

bool Keyring::store(const QString& accountSet, const QString& loginName, const QString& password)
{
    if (!available())
        return false;
    // Named locals keep the UTF-8 bytes alive while the call below uses their pointers.
    const QByteArray set = accountSet.toUtf8(), login = loginName.toUtf8(), secret = password.toUtf8();
    // The label is what keyring managers display; lookup() and clear() match on the two attributes
    // alone.
    const QByteArray label = QStringLiteral("岚川登录密码 %1 / %2").arg(accountSet, loginName).toUtf8();
    BoundedCall call(m_timeoutMs);
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
                          call.cancellable(), &BoundedCall::done, &call, "accountset", set.constData(), "login",
                          login.constData(), nullptr);
    GError* error = nullptr;
    const bool ok = secret_password_store_finish(call.wait(), &error);
    g_clear_error(&error);
    call.finish();
    return ok;
}

// A missing entry and a failed call both come back as a null secret and give nullopt, while a
// stored empty password gives an empty string.
std::optional<QString> Keyring::lookup(const QString& accountSet, const QString& loginName)
{
    if (!available())
        return std::nullopt;
    const QByteArray set = accountSet.toUtf8(), login = loginName.toUtf8();
    BoundedCall call(m_timeoutMs);
    secret_password_lookup(schema(), call.cancellable(), &BoundedCall::done, &call, "accountset", set.constData(),
                           "login", login.constData(), nullptr);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(call.wait(), &error);
    g_clear_error(&error);
    call.finish();
    if (!secret)
        return std::nullopt;
    const QString password = QString::fromUtf8(secret);
    // This clears the memory before freeing it, so the copy into password has to come first.
    secret_password_free(secret);
    return password;
}

// False also covers the case where no entry matched, since libsecret reports whether something was
// removed.
bool Keyring::clear(const QString& accountSet, const QString& loginName)
{
    if (!available())
        return false;
    const QByteArray set = accountSet.toUtf8(), login = loginName.toUtf8();
    BoundedCall call(m_timeoutMs);
    secret_password_clear(schema(), call.cancellable(), &BoundedCall::done, &call, "accountset", set.constData(),
                          "login", login.constData(), nullptr);
    GError* error = nullptr;
    const bool ok = secret_password_clear_finish(call.wait(), &error);
    g_clear_error(&error);
    call.finish();
    return ok;
}

} // namespace lc
