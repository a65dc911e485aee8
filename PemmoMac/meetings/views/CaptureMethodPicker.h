#pragma once
// How a meeting is captured: a segmented choice between listening on this computer and sending
// the notetaker, with a line below that explains the chosen method. The selection belongs to the
// owner (a getter and a setter); the picker writes it when the user picks the other method and
// re-reads it on refresh(), which the owner calls from its changed().
#include <QString>
#include <QWidget>

#include "meetings/CaptureMethod.h"
#include "ui/Binding.h"
#include "ui/PemmoSegmented.h"

namespace pemmo {

class AnimatedValue;

// An option's label: the method's symbol and its name on one line, the name shrinking to at most
// 0.8 of its size where the option is narrow. Drawn in the segmented control's label colour.
class CaptureMethodOptionLabel final : public QWidget {
    Q_OBJECT

public:
    CaptureMethodOptionLabel(CaptureMethod method, bool selected, QWidget* parent = nullptr);

    CaptureMethod method() const { return method_; }
    const QString& text() const { return text_; }
    // The name's font at its full size (semibold when selected).
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CaptureMethod method_;
    bool selected_;
    QString symbol_;
    QString text_;
};

// The explanation under the choice: wraps onto as many lines as it needs. A new text moves in
// from the top edge while fading in, or appears at once under Reduce Motion.
class CaptureMethodExplanation final : public QWidget {
    Q_OBJECT

public:
    CaptureMethodExplanation(bool onGlass, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // 0 as a new text starts to come in, 1 once it is in place.
    qreal arrival() const;
    bool isArriving() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    bool onGlass_;
    QString text_;
    AnimatedValue* arrival_;
};

class CaptureMethodPicker final : public QWidget {
    Q_OBJECT

public:
    CaptureMethodPicker(Binding<CaptureMethod> selection, bool onGlass, QWidget* parent = nullptr);

    CaptureMethod selection() const { return selection_.get(); }
    bool isOnGlass() const { return onGlass_; }
    // Re-reads the selection after the owner changed it.
    void refresh();

    PemmoSegmented<CaptureMethod>* segmented() const { return segmented_; }
    CaptureMethodExplanation* explanation() const { return explanation_; }
    // The label shown now for `method`.
    CaptureMethodOptionLabel* optionLabel(CaptureMethod method) const;

    static QString optionTitle(CaptureMethod method);
    static QString optionSymbol(CaptureMethod method);
    static QString explanationText(CaptureMethod method);

private:
    Binding<CaptureMethod> selection_;
    bool onGlass_;
    PemmoSegmented<CaptureMethod>* segmented_;
    CaptureMethodExplanation* explanation_;
};

} // namespace pemmo
