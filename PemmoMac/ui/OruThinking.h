#pragma once
// Shows that the assistant is working, where its answer will appear: the strands mark followed by
// one line, either the caller's label or "Thinking…" that counts the seconds since the indicator
// was made. The count ticks once a second, only while shown.
#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "assistantcore/OruActivityForm.h"

namespace pemmo {

class SignalIcon;

class OruThinking final : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal size = 16;
        QFont font;
        std::optional<QColor> tint;      // the mark; the kit's ink when absent
        std::optional<QColor> textColor; // the label; the kit's secondary ink when absent
        qreal spacing = 8;
    };

    // `began` is read from the frame clock now; absent `form` is think.
    OruThinking(std::optional<QString> label, std::optional<OruActivityForm> form, Style style, QWidget* parent = nullptr);

    // A new label replaces the old one (moving up into place unless Reduce Motion is on).
    void setLabel(std::optional<QString> label);
    const std::optional<QString>& label() const { return label_; }
    // When the count started, in frame-clock seconds.
    void setBegan(double seconds);
    double began() const { return began_; }
    // What the line shows now.
    QString text() const;
    SignalIcon* icon() const { return icon_; }

    // "Thinking…" for up to 4 seconds, then "Thinking… %lld s" in the interface language.
    static QString elapsedText(qint64 seconds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qint64 elapsedSeconds() const;
    QColor textColor() const;

    std::optional<QString> label_;
    Style style_;
    SignalIcon* icon_;
    double began_;
    QTimer tick_;
    double labelProgress_ = 1; // the label's entrance, 0 to 1
    QVariantAnimation labelAnimation_;
};

} // namespace pemmo
