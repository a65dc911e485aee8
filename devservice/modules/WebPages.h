#pragma once
// Stand-ins for the web application's pages, to drive the page bridge end to end.
//
//   Web port:  every GET no other route serves answers a small bridge page that shows its path
//              and whether the session cookie "pemmo_web" came. It posts "ready", then "navigate"
//              {"path", "title": "<Section> | Pemmo", "canGoBack"} after each load or move; its
//              `onState` reports every delivery with POST "/dev/web-log" {"path", "state"} and
//              moves in place on {"type": "navigate", "path"}. At load it runs the actions set
//              for its path: {"post": message}, {"wait": ms}, {"frame": url}, {"click": url},
//              {"open": url}, {"alert": text}, {"confirm": text}, {"download": url}.
//   Both ports: POST "/dev/web-page-script" {"path", "actions"} sets a path's actions;
//              POST "/dev/web-log" {"path", "state"} adds a report, GET "/dev/web-log" lists them
//              ({"reports": [...]}, each with "surface": "web" or "rest");
//              GET "/dev/frame": a page that tries to post "stop" and "close" every way a page
//              can, and reports {"type": "frame_report", "origin", "in_frame", "reached"} to its
//              own "/dev/web-log".
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace pemmo::dev {

class DevService;

class WebPagesModule : public QObject {
    Q_OBJECT

public:
    explicit WebPagesModule(DevService& service);
    static WebPagesModule* of(DevService& service);

    void setPageScript(const QString& path, const QJsonArray& actions);
    const QList<QJsonObject>& reports() const { return reports_; }
    void clearReports() { reports_.clear(); }

Q_SIGNALS:
    void reported(const QJsonObject& report);

private:
    QHash<QString, QJsonArray> scripts_;
    QList<QJsonObject> reports_;
};

} // namespace pemmo::dev
