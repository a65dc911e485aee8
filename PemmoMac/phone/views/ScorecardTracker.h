#pragma once
// The call's qualification card: without dimensions, why there is nothing to track yet (no
// methodology, by the user's role, or waiting for the first read); with dimensions, a header with
// the methodology, whether the assistant hears the call, the covered count and the coverage ring,
// then one card per dimension with its state, a progress bar, the "Ask next" mark (after 45 s of
// a call, on the least covered dimension), what to listen for and the assistant's nudge about it.
//
// It has no controls and sends nothing. setProps() redraws from new values: while the dimensions
// keep their keys the cards stay and their bars ease to the new values (0.6 s, none under Reduce
// Motion); other changes rebuild the card. Main thread.
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "live/AssistItems.h"
#include "phone/PhoneSnapshot.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class CoverageRing;
class ScorecardDimensionCard;

class ScorecardTracker final : public QWidget {
    Q_OBJECT

public:
    struct Props {
        QList<ScorecardDimension> dims = {};
        std::optional<QString> methodology = std::nullopt;
        qint64 elapsed = 0;
        bool inCall = false;
        bool listening = false;
        QList<Nudge> nudges = {};
        bool isAdmin = false;
        // No "Ask next" mark in a recap.
        bool recap = false;
        bool operator==(const Props&) const = default;
    };

    enum class Coverage { covered, touched, notYet };
    static Coverage coverageOf(double value);
    // "Covered", "Touched on" or "Not yet" (localized).
    static QString coverageText(double value);
    // The bar's width in a card `cardWidth` wide: the value limited to 0…1 times the width, at
    // least 6 for any value above 0, none for 0 or less.
    static qreal barWidth(qreal cardWidth, double value);
    // The first nudge whose "dimension" equals `key` ignoring case.
    static std::optional<Nudge> nudgeFor(const QString& key, const QList<Nudge>& nudges);
    // The title: the methodology with "_" as spaces, else "Call scorecard".
    static QString titleFor(const std::optional<QString>& methodology);

    explicit ScorecardTracker(Props props, QWidget* parent = nullptr);

    const Props& props() const { return props_; }
    void setProps(Props props);

    // For tests: the key of the dimension marked "Ask next", if any.
    std::optional<QString> askNextKey() const;
    CoverageRing* ring() const { return ring_; }

private:
    void rebuild();
    void updateInPlace();
    QWidget* buildEmpty();
    QWidget* buildTracking();

    Props props_;
    QVBoxLayout* root_ = nullptr;
    QWidget* card_ = nullptr;
    CoverageRing* ring_ = nullptr;
    QList<ScorecardDimensionCard*> cards_;
    QLabel* countLine_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusWord_ = nullptr;
    QWidget* pulse_ = nullptr;
    QWidget* stillDot_ = nullptr;
};

} // namespace pemmo
