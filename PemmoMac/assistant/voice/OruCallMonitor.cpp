#include "assistant/voice/OruCallMonitor.h"

#include <QUrl>

namespace pemmo {

OruCallMonitor::OruCallMonitor(QObject* parent) : QObject(parent) {}

QString OruCallMonitor::conversationURL(const OruLiveCall& call) {
    if (!call.conversationId || call.conversationId->isEmpty()) return QStringLiteral("/oru-chat");
    return QStringLiteral("/oru-chat?conversation=") + QString::fromLatin1(QUrl::toPercentEncoding(*call.conversationId));
}

} // namespace pemmo
