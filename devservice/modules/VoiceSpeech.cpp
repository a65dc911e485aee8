#include "VoiceSpeech.h"

#include <QJsonObject>
#include <QPointer>
#include <QtEndian>
#include <cmath>
#include <numbers>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

VoiceSpeechModule::VoiceSpeechModule(DevService& service) : QObject(&service) {
    setObjectName(QStringLiteral("VoiceSpeechModule"));
    QPointer<VoiceSpeechModule> self(this);
    service.route(QStringLiteral("POST"), QStringLiteral("/oru/voice/speech"), [self, &service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
        const QJsonObject body = request.jsonObject();
        const bool valid = !body.value(QStringLiteral("conversation_id")).toString().isEmpty()
            && !body.value(QStringLiteral("message_id")).toString().isEmpty()
            && body.value(QStringLiteral("chunk_index")).isDouble() && body.value(QStringLiteral("chunk_index")).toDouble() == 0
            && body.value(QStringLiteral("whisper")).isBool() && body.value(QStringLiteral("whisper")).toBool();
        if (!valid) return Reply::error(400, QStringLiteral("conversation_id, message_id, chunk_index 0 and whisper true are required"));
        if (!self) return Reply::error(500, QStringLiteral("gone"));
        QJsonObject reply;
        switch (self->audio) {
        case Audio::tone:
            reply.insert(QStringLiteral("audio"), QString::fromLatin1(self->tonePcm().toBase64()));
            break;
        case Audio::invalidBase64:
            reply.insert(QStringLiteral("audio"), QStringLiteral("not*base64!"));
            break;
        case Audio::missing:
            break;
        }
        if (self->rateAsText) reply.insert(QStringLiteral("sample_rate"), QString::number(self->sampleRate));
        else reply.insert(QStringLiteral("sample_rate"), self->sampleRate);
        return Reply::json(reply);
    });
}

VoiceSpeechModule* VoiceSpeechModule::of(DevService& service) {
    return service.findChild<VoiceSpeechModule*>(QStringLiteral("VoiceSpeechModule"), Qt::FindDirectChildrenOnly);
}

QByteArray VoiceSpeechModule::tonePcm() const {
    const int frames = int(std::lround(seconds * sampleRate));
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double value = 0.3 * std::sin(2 * std::numbers::pi * 440.0 * i / sampleRate);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), pcm.data() + 2 * i);
    }
    return pcm;
}

void registerVoiceSpeech(DevService& service) {
    if (!VoiceSpeechModule::of(service)) new VoiceSpeechModule(service);
}

} // namespace pemmo::dev
