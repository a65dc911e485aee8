#pragma once
// The web host process's side of the channel: it serves the web engine's backend (the module the
// application would otherwise load into itself) to the application. Each view lives in a frame,
// a native window of this process that the application reparents into its own window and sizes
// there; the frame paints the colour the application names under the page's transparent
// background. What the engine reports goes to the application as messages; what the engine must
// have decided before it goes on (navigations, downloads, script panels, capture) is asked and
// waited for (WebHostChannel::ask). A frame takes the keys that reach it only while it holds the
// keyboard: otherwise they belong to the application's window around it (x11HearKeys). Each
// press, key and touch in a page is told to the application ("userAct"), whose rules need it.
//
// Contract: main thread only. The server ends the process's event loop when the application
// says "quit" or its channel closes, after its views and then its profiles are gone (a profile
// writes its cookies to disk as it goes).
#include <QAbstractNativeEventFilter>
#include <QCborMap>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <utility>

class QTimer;
class QWidget;

namespace pemmo {

class WebEngineBackend;
class WebHostChannel;

class WebHostServer final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    WebHostServer(WebHostChannel& channel, WebEngineBackend& engine, QObject* parent = nullptr);
    ~WebHostServer() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void handle(const QCborMap& message);
    // Tells the application of a person's act in one of the pages.
    void noteUserAct(QObject* watched, QEvent* event);
    void makeView(const QCborMap& message);
    void dropView(qint64 id);
    void setEvents(qint64 id, QWidget* view, const QCborMap& message);
    void setDownloads(qint64 id, QWidget* view, const QCborMap& message);
    void sendState(qint64 id);
    void pollDownloads();
    void shutDown();
    QWidget* viewOf(const QCborMap& message) const;
    // The view whose frame is `top`; 0 for none.
    qint64 viewInWindow(QWidget* top) const;
    QObject* profileOf(const QCborMap& message);

    WebHostChannel& channel_;
    WebEngineBackend& engine_;
    struct Profile {
        QPointer<QObject> object;
        QCborMap definition;
    };
    QHash<qint64, Profile> profiles_;
    struct View {
        QPointer<QWidget> frame;
        QPointer<QWidget> view;
    };
    QHash<qint64, View> views_;
    struct Download {
        QPointer<QObject> object;
        qint64 received = -2;
        qint64 total = -2;
    };
    QHash<qint64, Download> downloads_;
    qint64 nextDownload_ = 0;
    QTimer* downloadPoll_ = nullptr;
    bool shuttingDown_ = false;
    // The key the application took as a shortcut, whose press the page does not get.
    int swallow_ = 0;
    // The act last told (its type and time), which its next widgets see again.
    std::pair<int, quint64> lastAct_{0, 0};
};

} // namespace pemmo
