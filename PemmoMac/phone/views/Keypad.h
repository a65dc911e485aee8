#pragma once
// The twelve-key telephone keypad and the recent-calls list under the dial pad.
//
// A key counts on release, wherever the pointer then is (the key holds the mouse grab from the
// press). A key with a long-press action fires it after 0.45 s of holding on the given clock
// unless the pointer moved more than 10 px; the release after a long press types nothing.
// Main thread; the clock must outlive the keys.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "phone/PhoneRecords.h"
#include "platform/Async.h"

namespace pemmo {

class Clock;

class KeypadKey final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds longPressDelay{450};
    static constexpr int longPressSlop = 10;

    KeypadKey(QString digit, QString letters, int height, std::function<void()> onTap,
              std::function<void()> onLongPress, Clock& clock, QWidget* parent = nullptr);
    ~KeypadKey() override;

    const QString& digit() const { return digit_; }
    bool pressed() const { return pressed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> waitLongPress(CancellationToken token);

    QString digit_;
    QString letters_;
    int height_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    Clock& clock_;
    bool hover_ = false;
    bool pressed_ = false;
    bool longFired_ = false;
    QPoint pressAt_;
    CancellationToken longPress_;
};

class Keypad final : public QWidget {
    Q_OBJECT

public:
    struct KeyFace {
        const char* digit;
        const char* letters;
    };
    // Row by row, three to a row.
    static const std::array<KeyFace, 12>& keys();

    // `onLongZero` empty: 0 has no long press. Keys are 40 px high when compact, else 50.
    Keypad(std::function<void(const QString&)> onDigit, std::function<void()> onLongZero, bool compact, Clock& clock,
           QWidget* parent = nullptr);

    KeypadKey* key(const QString& digit) const;
};

class RecentCallsList final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxRows = 8;

    // `now` dates the rows ("5 min ago").
    RecentCallsList(const QList<RecentCall>& rows, bool canDial, std::function<void(const RecentCall&)> onCall,
                    const QDateTime& now, QWidget* parent = nullptr);

    static QString directionLabel(RecentCall::Kind kind);
    static QString symbol(RecentCall::Kind kind);
    // The detail line under the name: kind, then the time and the duration when known.
    static QString detailText(const RecentCall& call, const QDateTime& now);

    int rowCount() const { return rowCount_; }

private:
    int rowCount_ = 0;
};

} // namespace pemmo
