#include "PaletteDestination.h"

#include "foundation/L10n.h"

namespace pemmo {

namespace {

PaletteDestination destination(const char* id, const char* path, const char* symbol, const char16_t* label,
                               QStringList keywords, bool nonStudent, bool studentOnly) {
    return PaletteDestination{QString::fromLatin1(id),     QString::fromLatin1(path),
                              QString::fromLatin1(symbol), L10n::string(QString::fromUtf16(label)),
                              std::move(keywords),         nonStudent,
                              studentOnly};
}

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* word : list) out.append(QString::fromLatin1(word));
    return out;
}

} // namespace

const QList<PaletteDestination>& PaletteDestination::all() {
    static const QList<PaletteDestination> table = {
        destination("dashboard", "/dashboard", "sun.max", u"Today", words({"home", "dashboard", "my day", "today"}), true, false),
        destination("calendar", "/calendar", "calendar", u"Meetings", words({"calendar", "meetings", "events", "schedule"}), true, false),
        destination("tasks", "/tasks", "checkmark.circle", u"Tasks", words({"tasks", "todo", "to-do"}), true, false),
        destination("chat", "/chat", "bubble.left.and.bubble.right", u"Messages",
                    words({"chat", "messages", "channels", "dm", "meet", "huddle"}), true, false),
        destination("accounts", "/accounts", "building.2", u"Accounts", words({"accounts", "companies", "customers"}), true, false),
        destination("contacts", "/contacts", "person.crop.circle", u"Contacts", words({"contacts", "people", "leads"}), true, false),
        destination("pipeline", "/sales-pipeline", "chart.bar.xaxis", u"Pipeline",
                    words({"pipeline", "deals", "opportunities", "sales"}), true, false),
        destination("outreach", "/outreach", "paperplane", u"Outreach", words({"outreach", "cadences", "sequences", "queue"}), true, false),
        destination("replies", "/replies", "arrowshape.turn.up.left", u"Replies & Signals", words({"replies", "signals", "inbox"}), true, false),
        destination("email", "/inbox", "envelope", u"Email", words({"email", "inbox", "mail"}), true, false),
        destination("calls", "/calls", "phone", u"Calls", words({"calls", "phone", "dialer", "voicemail"}), true, false),
        destination("whiteboards", "/whiteboards", "pencil.and.outline", u"Whiteboards", words({"whiteboards", "boards", "canvas"}), true, false),
        destination("projects", "/projects", "folder", u"Projects", words({"projects"}), true, false),
        destination("deal-rooms", "/deal-rooms", "door.left.hand.open", u"Deal rooms", words({"deal rooms", "buyer", "room"}), true, false),
        destination("oru-memory", "/oru-memory", "brain", u"Oru Memory", words({"memory", "promises", "brief", "learning"}), true, false),
        destination("reports", "/reports", "chart.pie", u"Reports", words({"reports", "analytics", "charts"}), true, false),
        destination("kb", "/knowledge-base", "book", u"Knowledge Base", words({"knowledge", "kb", "articles", "docs"}), true, false),
        destination("native-settings", "native:settings", "gearshape", u"Settings",
                    words({"settings", "preferences", "appearance", "microphone", "permissions"}), false, false),
        destination("settings", "/settings", "building.2.crop.circle", u"Workspace settings",
                    words({"workspace settings", "profile", "integrations", "billing"}), true, false),
        destination("library", "/library", "books.vertical", u"Library", words({"library", "lectures", "courses", "study"}), false, true),
        destination("tests", "/library/tests", "list.clipboard", u"Practice tests", words({"tests", "quiz", "practice"}), false, true),
    };
    return table;
}

const QList<PaletteDestination>& PaletteDestination::createActions() {
    static const QList<PaletteDestination> table = {
        destination("new-account", "/accounts?new=1", "plus.rectangle.on.folder", u"New account",
                    words({"new account", "new company", "create account"}), true, false),
        destination("new-contact", "/contacts?new=1", "person.badge.plus", u"New contact",
                    words({"new contact", "new person", "create contact"}), true, false),
        destination("new-deal", "/sales-pipeline?new=1", "target", u"New deal",
                    words({"new deal", "new opportunity", "create deal"}), true, false),
        destination("new-whiteboard", "/whiteboards?new=1", "pencil.tip.crop.circle.badge.plus", u"New whiteboard",
                    words({"new whiteboard", "new board"}), true, false),
        destination("schedule", "/calendar?setup=1", "calendar.badge.plus", u"Schedule a meeting",
                    words({"schedule", "new meeting", "invite", "event"}), true, false),
    };
    return table;
}

} // namespace pemmo
