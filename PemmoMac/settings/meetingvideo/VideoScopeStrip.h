#pragma once
// What a meeting video holds, as chips: where Pemmo films the meeting window it finds (X11), the
// meeting window (recorded), Pemmo's panels and the rest of the screen (not recorded); where the
// desktop's sharing dialog picks what is filmed (Wayland), the window or screen picked and Pemmo's
// panels on it (both recorded: nothing keeps a window out of a share). One row while the chips fit the width the strip is
// given, else one column; the choice is made again from the chips' widths on every resize. The
// strip is one accessible element naming every chip. Main thread only.
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace pemmo {

class VideoScopeStrip final : public QWidget {
    Q_OBJECT

public:
    struct Chip {
        QString label;
        bool recorded = false;
    };

    // What is filmed: the meeting window Pemmo finds, or what the person picks to share.
    enum class Source { meetingWindow, pickedShare };

    static constexpr int kChipHeight = 26;
    static constexpr int kSpacing = 6;

    // As this session films: the picked share on Wayland.
    explicit VideoScopeStrip(QWidget* parent = nullptr);
    explicit VideoScopeStrip(Source source, QWidget* parent = nullptr);

    static Source sessionSource();
    // The chips, in order, with their looked-up labels.
    static std::vector<Chip> chips(Source source = Source::meetingWindow);
    // "Recorded: Meeting window", "Not recorded: Pemmo panels".
    static QString accessibleLabel(const Chip& chip);

    // Whether the chips stack at `width`.
    bool stacksAt(int width) const;
    bool isStacked() const { return stacksAt(width()); }
    // The chips' frames at the current width.
    std::vector<QRectF> chipFrames() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qreal chipWidth(const Chip& chip) const;
    qreal rowWidth() const;

    std::vector<Chip> chips_;
    bool stacked_ = false;
};

} // namespace pemmo
