// The companion's set-up (which assistant serves the user, whether the user is a student), the
// assistant's quick actions with their rotating window of three, and the morning brief.
#include <QRandomGenerator>

#include "companion/WorkspaceCompanion.h"
#include "foundation/PathSegment.h"

namespace pemmo {

QCoro::Task<void> WorkspaceCompanion::setup() {
    auto guard = guardOf(this);
    QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/auth/native/companion"));
    const JSONValue reply = co_await std::move(request);
    if (!guard) throw Cancelled();
    // An HTML page or an empty body says nothing about the workspace: reading it as "no
    // workspace" would send the application to re-read its profile for nothing.
    if (!reply.isObject()) throw APIError::invalidResponse();
    std::optional<QString> workspace;
    if (const QString* text = reply["workspace_id"].asString()) workspace = *text;
    if (workspace != workspaceID_) {
        if (onWorkspaceChanged) onWorkspaceChanged();
        throw Cancelled();
    }
    student_ = reply["student"].boolValue().value_or(false);
    chatbotID_.reset();
    if (const QString* text = reply["oru_chatbot_id"].asString()) chatbotID_ = *text;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::loadStarters() {
    if (!chatbotID_ || student_ || !starters_.empty()) co_return;
    auto guard = guardOf(this);
    JSONValue reply;
    try {
        QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/chatbots/") + pathSegment(*chatbotID_));
        reply = co_await std::move(request);
    } catch (const std::exception&) {
        co_return; // quick actions are optional: the bar simply shows none
    }
    if (!guard) co_return;
    std::vector<OruStarter> starters;
    for (const JSONValue& element : reply["chatbot"]["config"]["quickActions"].arrayValue()) {
        if (!element.isObject()) continue;
        const QString* label = element["label"].asString();
        const QString* message = element["message"].asString();
        if (!label || !message || label->isEmpty() || message->isEmpty()) continue;
        starters.push_back(OruStarter{*label, *message});
    }
    const int count = int(starters.size());
    starters_ = std::move(starters);
    starterOffset_ = count >= 4 ? int(QRandomGenerator::global()->bounded(count)) : 0;
    Q_EMIT changed();
}

std::vector<OruStarter> WorkspaceCompanion::visibleStarters() const {
    const int count = int(starters_.size());
    if (count < 4) return starters_;
    std::vector<OruStarter> visible;
    for (int i = 0; i < 3; ++i) visible.push_back(starters_[size_t((starterOffset_ + i) % count)]);
    return visible;
}

void WorkspaceCompanion::rotateStarters() {
    const int count = int(starters_.size());
    if (count <= 3) return;
    starterOffset_ = (starterOffset_ + 3) % count;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::loadBrief() {
    auto guard = guardOf(this);
    const quint64 start = generation_;
    try {
        QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/oru-memory/morning-brief/preview"), {}, kBriefTimeout);
        JSONValue reply = co_await std::move(request);
        if (!guard) co_return;
        brief_ = std::move(reply);
        if (generation_ == start) briefLoaded_ = true;
        Q_EMIT changed();
        co_return;
    } catch (const APIError& error) {
        if (!guard) throw Cancelled();
        if (error.isHttp(403) || error.isHttp(404)) {
            // No brief for this user: shown as empty, not as a failure.
            brief_ = JSONValue();
            if (generation_ == start) briefLoaded_ = true;
            Q_EMIT changed();
            co_return;
        }
        if (generation_ == start) briefLoaded_ = true;
        Q_EMIT changed();
        throw;
    } catch (const std::exception&) {
        if (guard && generation_ == start) {
            briefLoaded_ = true;
            Q_EMIT changed();
        }
        throw;
    }
}

} // namespace pemmo
