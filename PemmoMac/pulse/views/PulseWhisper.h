#pragma once
// The feed's one-line teaser outside the feed: the assistant's orb, the feed's most pressing
// sentence, when the assistant last looked, a badge with the number of new things and a chevron,
// as one click target that runs `onOpen`. It shows itself only while the service has a line to
// say (hidden otherwise, so it takes no room) and changes nothing on the service.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace pemmo {

class PemmoButton;
class PulseService;

class PulseWhisper final : public QWidget {
    Q_OBJECT

public:
    // `compact`: the small form (smaller orb, text and margins, one line, no time line).
    PulseWhisper(PulseService& pulse, std::function<void()> onOpen, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    // The click target (null while there is nothing to show).
    PemmoButton* button() const { return button_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QPointer<PulseService> pulse_;
    std::function<void()> onOpen_;
    bool compact_;
    QString shown_;
    bool built_ = false;
    PemmoButton* button_ = nullptr;
};

} // namespace pemmo
