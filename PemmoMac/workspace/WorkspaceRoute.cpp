#include "workspace/WorkspaceRoute.h"

namespace pemmo {

namespace {

WorkspaceRoute routeRow(const char* prefix, const char* section, const char* symbol, const char* record = nullptr) {
    WorkspaceRoute route;
    route.prefix = QString::fromUtf8(prefix);
    route.section = QString::fromUtf8(section);
    route.symbol = QString::fromUtf8(symbol);
    if (record) route.record = QString::fromUtf8(record);
    return route;
}

} // namespace

const QList<WorkspaceRoute>& WorkspaceRoute::routes() {
    static const QList<WorkspaceRoute> table = {
        routeRow("/dashboard", "Today", "sun.max"),
        routeRow("/oru-pulse", "Oru Pulse", "waveform.path", "Oru work"),
        routeRow("/accounts", "Accounts", "building.2", "Account"),
        routeRow("/contacts", "Contacts", "person.crop.circle", "Contact"),
        routeRow("/outreach-console", "Outreach console", "chart.bar.xaxis"),
        routeRow("/outreach", "Outreach", "paperplane"),
        routeRow("/cadence-builder", "Cadences", "arrow.triangle.branch", "Cadence"),
        routeRow("/calls", "Calls", "phone", "Call"),
        routeRow("/inbox", "Inbox", "tray", "Email"),
        routeRow("/shared-inbox", "Shared inbox", "tray.2", "Email"),
        routeRow("/replies", "Replies", "arrowshape.turn.up.left", "Reply"),
        routeRow("/chat", "Messages", "bubble.left.and.bubble.right", "Conversation"),
        routeRow("/meet", "Pemmo Meet", "video", "Meet"),
        routeRow("/calendar", "Meetings", "calendar", "Meeting"),
        routeRow("/library", "Library", "books.vertical", "Lecture"),
        routeRow("/tasks", "Tasks", "checkmark.circle", "Task"),
        routeRow("/projects", "Projects", "folder", "Project"),
        routeRow("/sales-pipeline", "Pipeline", "rectangle.split.3x1", "Deal"),
        routeRow("/deal-rooms", "Deal rooms", "door.left.hand.open", "Deal room"),
        routeRow("/deal-handoffs", "Handoffs", "arrow.left.arrow.right", "Handoff"),
        routeRow("/agreements", "Agreements", "signature", "Agreement"),
        routeRow("/quotes", "Quotes", "doc.text", "Quote"),
        routeRow("/orders", "Orders", "shippingbox", "Order"),
        routeRow("/products", "Products", "cube", "Product"),
        routeRow("/tickets", "Tickets", "ticket", "Ticket"),
        routeRow("/leads-admin", "Leads", "person.badge.plus", "Lead"),
        routeRow("/leads-inbox", "Leads", "person.badge.plus", "Lead"),
        routeRow("/sales-forecasting", "Forecast", "chart.line.uptrend.xyaxis"),
        routeRow("/revenue-analytics", "Revenue", "chart.bar"),
        routeRow("/customer-success", "Customer success", "heart"),
        routeRow("/reports", "Reports", "chart.pie", "Report"),
        routeRow("/web-analytics", "Web analytics", "chart.line.uptrend.xyaxis"),
        routeRow("/data-explorer", "Data explorer", "tablecells"),
        routeRow("/whiteboards", "Whiteboards", "scribble.variable", "Whiteboard"),
        routeRow("/whiteboard", "Whiteboards", "scribble.variable", "Whiteboard"),
        routeRow("/knowledge-base", "Knowledge base", "book.closed", "Article"),
        routeRow("/email-templates", "Email studio", "envelope", "Template"),
        routeRow("/campaigns", "Campaigns", "megaphone", "Campaign"),
        routeRow("/campaign-launcher", "Campaigns", "megaphone", "Campaign"),
        routeRow("/forms", "Forms", "list.bullet.rectangle", "Form"),
        routeRow("/files", "Files", "doc.on.doc", "File"),
        routeRow("/workflows", "Workflows", "arrow.triangle.branch", "Workflow"),
        routeRow("/roleplay", "Roleplay", "theatermasks", "Roleplay"),
        routeRow("/notifications", "Notifications", "bell"),
        routeRow("/admin-settings", "Admin settings", "gearshape.2"),
        routeRow("/settings", "Settings", "gearshape"),
        routeRow("/signups", "Signups", "person.3"),
    };
    return table;
}

const WorkspaceRoute& WorkspaceRoute::fallback() {
    static const WorkspaceRoute route = routeRow("/", "Pemmo", "doc");
    return route;
}

const WorkspaceRoute& WorkspaceRoute::match(const QString& path) {
    const WorkspaceRoute* best = nullptr;
    for (const WorkspaceRoute& route : routes()) {
        // The slash keeps similar names apart: /outreach-console/7 is never under /outreach.
        const bool candidate = path == route.prefix
                               || (path.startsWith(route.prefix) && path.size() > route.prefix.size()
                                   && path.at(route.prefix.size()) == QLatin1Char('/'));
        if (candidate && (!best || route.prefix.size() > best->prefix.size())) best = &route;
    }
    return best ? *best : fallback();
}

} // namespace pemmo
