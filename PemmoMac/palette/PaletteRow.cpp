#include "PaletteRow.h"

#include "foundation/L10n.h"

namespace pemmo {

QString PaletteRow::actionLabel() const {
    const auto text = [](const char* key) { return L10n::string(QString::fromUtf8(key)); };
    if (fill) return text("Fill in");
    switch (kind) {
    case Kind::Command:
        if (id == u"cmd:task" || id == u"quicktask") return text("Create task");
        if (id == u"cmd:msg") return text("Send message");
        if (id == u"cmd:focus") return text("Start focus");
        if (id == u"cmd:call") return text("Open dialer");
        if (id == u"cmd:company") return text("Add company");
        return text("Run");
    case Kind::Destination:
    case Kind::Record:
    case Kind::Recent:
        return text("Open in Pemmo");
    case Kind::Ask:
        return text("Ask Oru");
    case Kind::Search:
        return text("Search Pemmo");
    case Kind::Hint:
        return text("Choose an action");
    case Kind::Transcript:
        return text("Show transcript match");
    }
    return text("Run");
}

QString recordTypeSymbol(const std::optional<QString>& type) {
    if (!type) return QStringLiteral("doc");
    if (*type == u"account") return QStringLiteral("building.2");
    if (*type == u"contact") return QStringLiteral("person.crop.circle");
    if (*type == u"task") return QStringLiteral("checkmark.circle");
    if (*type == u"meeting" || *type == u"event") return QStringLiteral("calendar");
    if (*type == u"opportunity" || *type == u"deal") return QStringLiteral("target");
    if (*type == u"whiteboard") return QStringLiteral("pencil.and.outline");
    if (*type == u"project") return QStringLiteral("folder");
    return QStringLiteral("doc");
}

} // namespace pemmo
