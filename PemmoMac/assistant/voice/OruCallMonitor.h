#pragma once
// The live voice call with the assistant, as the panel and the companion surfaces show it. The
// call itself comes later: until then a monitor never has a current call, and the surfaces that
// read it show nothing for it. Main thread only.
#include <QObject>
#include <QString>
#include <optional>

namespace pemmo {

// One live call with the assistant: its identifier and the assistant conversation it belongs to.
struct OruLiveCall {
    QString id;
    std::optional<QString> conversationId;
    bool operator==(const OruLiveCall&) const = default;
};

class OruCallMonitor final : public QObject {
    Q_OBJECT

public:
    explicit OruCallMonitor(QObject* parent = nullptr);

    // The live call, none while there is no call.
    const std::optional<OruLiveCall>& current() const { return current_; }

    // The workspace path of the call's assistant conversation (the assistant page opened on it),
    // "/oru-chat" when the call has none.
    static QString conversationURL(const OruLiveCall& call);

Q_SIGNALS:
    void changed();

private:
    std::optional<OruLiveCall> current_;
};

} // namespace pemmo
