#pragma once
// One client action of an answer as a card: a receipt of work the assistant did (with "View"
// when it links a page), a proposed task (Create task / Dismiss, then Creating…, Task created or
// Couldn't create it. with Retry), a drafted e-mail (its body, Copy, Open in Mail, Compose in
// Pemmo) or a record or place to open. The card keeps no state: it shows the action as the thread
// holds it now (re-read on the thread's changed()), hands state changes to the thread and paths
// to the host's openPath.
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "assistant/OruClientAction.h"
#include "assistant/views/OruThreadActions.h"

class QVBoxLayout;

namespace pemmo {

class OruThread;
class PemmoButton;

class OruActionCard final : public QWidget {
    Q_OBJECT

public:
    OruActionCard(OruThread* thread, QUuid messageID, OruClientAction action, qreal size, OruThreadActions actions,
                  QWidget* parent = nullptr);

    const OruClientAction& action() const { return action_; }
    // The button whose accessible name is `title`, or null.
    PemmoButton* button(const QString& title) const;
    // The texts shown, in order (caption, title, detail, status lines, body), for checks.
    QStringList texts() const;
    QString symbol() const { return symbol_; }

    // Starts creating the proposed task; nothing without a task service.
    void create();

    static int captionSize(qreal size);
    static int bodySize(qreal size);
    static int errorSize(qreal size);
    // The e-mail body: "body" of the raw object when it is a string, else empty.
    static QString emailBody(const OruClientAction& action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void rebuild();
    QWidget* receiptContent();
    QWidget* taskContent();
    QWidget* emailContent();
    QWidget* openContent();
    QFont captionFont() const;
    QWidget* accentGlyph(const QString& symbol, const QColor& accent) const;
    QVBoxLayout* headingColumn(bool withTitle) const;

    QPointer<OruThread> thread_;
    QUuid messageID_;
    OruClientAction action_;
    qreal size_;
    OruThreadActions actions_;
    QWidget* content_ = nullptr;
    QString symbol_;
    bool revealed_ = false;
};

} // namespace pemmo
