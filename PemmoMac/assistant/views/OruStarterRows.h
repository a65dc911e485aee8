#pragma once
// Ready-made prompts that start or steer a conversation without typing. The starter rows are a
// column of full-width rows, each marked with the symbol of the persona the question is about,
// with an optional "Refresh prompts" button below; the follow-up chips are small capsules that wrap
// into rows. Both only present: a click calls the host's `send` with the chosen starter, and
// `disabled` makes every row, chip and the refresh button ignore clicks.
#include <QWidget>
#include <functional>
#include <vector>

#include "assistant/OruStarter.h"

namespace pemmo {

class PemmoButton;

class OruStarterRows final : public QWidget {
    Q_OBJECT

public:
    OruStarterRows(std::vector<OruStarter> starters, qreal size, bool canRefresh, bool disabled,
                   std::function<void(const OruStarter&)> send, std::function<void()> refresh, qreal gap,
                   QWidget* parent = nullptr);

    // The row of each starter, in order, and the refresh button (null without one).
    const QList<PemmoButton*>& rows() const { return rows_; }
    PemmoButton* refreshButton() const { return refresh_; }

    // Point size of the refresh label: max(round(size − 2), 11), halves away from zero.
    static int refreshTextSize(qreal size);

private:
    QList<PemmoButton*> rows_;
    PemmoButton* refresh_ = nullptr;
};

class OruFollowUpChips final : public QWidget {
    Q_OBJECT

public:
    OruFollowUpChips(std::vector<OruStarter> prompts, qreal size, bool disabled,
                     std::function<void(const OruStarter&)> send, QWidget* parent = nullptr);

    const QList<PemmoButton*>& chips() const { return chips_; }

    // Point size of a chip's label: max(round(size − 1), 11), halves away from zero.
    static int labelSize(qreal size);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QList<PemmoButton*> chips_;
};

} // namespace pemmo
