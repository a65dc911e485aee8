#pragma once
// Requests to one interface of the desktop portal ("org.freedesktop.portal.Desktop"): a call
// that names a handle token returns a request object whose Response signal carries the answer.
// The Response is subscribed at the path the request will have before the call goes out (the
// answer may come before the call's reply), and moved to the path the reply names when an older
// portal names its request objects its own way.
//
// Threads: the main thread (the bus connection's). Lifetime: a wait in `call` ends when the
// answer comes, when `abandonAll` runs (the portal left the bus) or when this object goes; the
// last two resume the waits in a call of their own (a wait that ends may drop the last owner of
// its caller, which must not happen inside that caller's slot or destructor).
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>

#include <QCoroTask>

namespace pemmo {

// An object path given as one (a reply's handle) or as a string (a result's "session_handle").
QString portalPathOf(const QVariant& value);

struct PortalAnswerWait;

class PortalRequests final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    struct Reply {
        enum class Kind {
            answered, // the Response came: `code` 0 success, 1 the person cancelled, 2 ended otherwise
            refused,  // the call itself failed: `errorName`, `errorMessage`
            abandoned // the portal left the bus, or this object went
        };
        Kind kind = Kind::abandoned;
        uint code = 2;
        QVariantMap results;
        QString errorName;
        QString errorMessage;
    };

    PortalRequests(QDBusConnection bus, QString interface, QObject* parent = nullptr);
    ~PortalRequests() override;

    // "/org/freedesktop/portal/desktop/request/SENDER/TOKEN": SENDER is the caller's unique name
    // without the colon, dots as underscores.
    QString requestPath(const QString& token) const;

    // Calls `method` on the portal's desktop object; `arguments` carry `token` as their
    // "handle_token" option.
    QCoro::Task<Reply> call(QString method, QList<QVariant> arguments, QString token, int timeoutMs);

    // Ends every wait as abandoned.
    void abandonAll();

private Q_SLOTS:
    void onResponse(uint code, const QVariantMap& results);

private:
    void listen(const QString& path, bool on);

    QDBusConnection bus_;
    QString interface_;
    // Request path → its answer, while it is awaited.
    std::map<QString, std::shared_ptr<PortalAnswerWait>> pending_;
};

} // namespace pemmo
