#include "glance/views/QuotaGlanceCard.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/LabelHumanizer.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The attainment bar: a capsule track with the filled share (at most the whole track).
class QuotaBar final : public QWidget {
public:
    QuotaBar(double fraction, bool behind, QWidget* parent) : QWidget(parent), fraction_(fraction), behind_(behind) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        painter.fillPath(Kit::capsule(track), Color::ink().opacity(0.08).resolve(environment));
        const double share = std::clamp(fraction_, 0.0, 1.0);
        if (share <= 0) return;
        QRectF filled = track;
        filled.setWidth(std::max(track.height(), track.width() * share));
        const QColor color = behind_ ? Color::warning().resolve(environment) : Color::themeAccent().resolve(environment);
        painter.fillPath(Kit::capsule(filled), color);
    }

private:
    double fraction_;
    bool behind_;
};

} // namespace

bool QuotaGlanceCard::isBehind(const QuotaSnapshot& snapshot) {
    const QString pacing = snapshot.pacing.toLower();
    return pacing.contains(u"behind") || pacing.contains(u"risk") || pacing.contains(u"off");
}

QuotaGlanceCard::QuotaGlanceCard(QuotaSnapshot snapshot, std::function<void()> open, QWidget* parent)
    : GlanceCard(std::move(open), parent), snapshot_(std::move(snapshot)) {
    const bool behind = isBehind(snapshot_);
    const QLocale locale(L10n::language());
    const std::optional<QString> currency = snapshot_.currency;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(17, 14, 17, 17);
    stack->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new GlanceText(L10n::string(QStringLiteral("Quota")) + QStringLiteral(" · ") + snapshot_.quarterLabel(), 12,
                                     FontWeight::Medium, GlanceText::Role::Secondary, this));
    header->addStretch(1);
    if (!snapshot_.pacing.isEmpty()) {
        pacing_ = new GlanceText(humanizeLabel(snapshot_.pacing), 11, FontWeight::Semibold,
                                 behind ? GlanceText::Role::Warning : GlanceText::Role::Success, this);
        header->addWidget(pacing_);
    }
    stack->addLayout(header);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    percent_ = new GlanceText(locale.toString(std::round(snapshot_.percent)) + QStringLiteral("%"), 22, FontWeight::Semibold,
                              GlanceText::Role::Primary, this);
    figures->addWidget(percent_, 0, Qt::AlignBottom);
    figures->addStretch(1);
    amounts_ = new GlanceText(L10n::format(L10n::string(QStringLiteral("%@ of %@")),
                                           {formatCurrency(snapshot_.closed, currency, false), formatCurrency(snapshot_.quota, currency, false)}),
                              12, FontWeight::Regular, GlanceText::Role::Secondary, this);
    figures->addWidget(amounts_, 0, Qt::AlignBottom);
    stack->addLayout(figures);

    stack->addWidget(new QuotaBar(snapshot_.percent / 100.0, behind, this));

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    gap_ = new GlanceText(L10n::format(L10n::string(QStringLiteral("%@ to go")), {formatCurrency(std::max(0.0, snapshot_.gap), currency, false)}),
                          12, FontWeight::Regular, GlanceText::Role::Secondary, this);
    footer->addWidget(gap_);
    footer->addStretch(1);
    if (snapshot_.commit) {
        commit_ = new GlanceText(L10n::format(L10n::string(QStringLiteral("Commit %@")), {formatCurrency(*snapshot_.commit, currency, false)}),
                                 12, FontWeight::Medium, GlanceText::Role::Secondary, this);
        footer->addWidget(commit_);
    }
    stack->addLayout(footer);

    KitAccessibility::setName(this, L10n::string(QStringLiteral("Quota")) + QStringLiteral(", ") + percent_->text() + QStringLiteral(", ") + amounts_->text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace pemmo
