#include "meetings/CaptureMethod.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"

namespace pemmo::CaptureMethods {

const QList<CaptureMethod>& all() {
    static const QList<CaptureMethod> methods{CaptureMethod::mac, CaptureMethod::notetaker};
    return methods;
}

QString rawValue(CaptureMethod method) {
    return method == CaptureMethod::notetaker ? QStringLiteral("notetaker") : QStringLiteral("mac");
}

std::optional<CaptureMethod> fromRaw(const QString& raw) {
    for (CaptureMethod method : all())
        if (rawValue(method) == raw) return method;
    return std::nullopt;
}

CaptureMethod stored(const UserDefaults& defaults) {
    const std::optional<QString> raw = defaults.string(QString::fromLatin1(storageKey));
    return raw && *raw == rawValue(CaptureMethod::notetaker) ? CaptureMethod::notetaker : CaptureMethod::mac;
}

QString joinTitle(CaptureMethod method) {
    return method == CaptureMethod::notetaker ? L10n::string(QStringLiteral("Join & send notetaker"))
                                              : L10n::string(QStringLiteral("Join & listen"));
}

} // namespace pemmo::CaptureMethods
