#pragma once
// What the assistant did for an answer: the signal glyph, then one chip per kind of tool step
// (steps grouped by label) with the tool's symbol, its label, and "×N" when it ran several times or
// "· detail" when it ran once. Shows nothing at all without steps.
#include <QString>
#include <QWidget>
#include <vector>

#include "assistant/OruTraceStep.h"

namespace pemmo {

class OruTraceChip final : public QWidget {
    Q_OBJECT

public:
    OruTraceChip(OruTraceStep::Group group, qreal size, QWidget* parent = nullptr);

    const OruTraceStep::Group& group() const { return group_; }
    QString label() const;
    // "×3", "· detail" or empty.
    QString suffix() const;

    static constexpr int kMaxWidth = 260;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    OruTraceStep::Group group_;
    qreal size_;
};

class OruTraceChips final : public QWidget {
    Q_OBJECT

public:
    OruTraceChips(std::vector<OruTraceStep> steps, qreal size, QWidget* parent = nullptr);

    const std::vector<OruTraceStep>& steps() const { return steps_; }
    QList<OruTraceChip*> chips() const;

private:
    std::vector<OruTraceStep> steps_;
};

} // namespace pemmo
