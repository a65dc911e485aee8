#include "popover/SignInView.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <tuple>

#include "popover/OnboardingKit.h"
#include "foundation/L10n.h"
#include "ui/AccentButton.h"
#include "ui/CompanionCard.h"
#include "ui/PemmoMark.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The 72-point brand tile: the card plate's fill, a tinted hairline inside its edge, two soft
// shadows and the mark in its centre.
class SignInTile final : public QWidget {
public:
    explicit SignInTile(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("signInTile"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(72 + 2 * kRoom, 72 + 2 * kRoom);
        auto* mark = new PemmoMark(42, std::nullopt, this);
        mark->move((width() - mark->width()) / 2, (height() - mark->height()) / 2);
        connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        const QRectF plate(kRoom, kRoom, 72, 72);
        for (const auto& [alpha, grow, drop] : {std::tuple{0.05, 1.0, 1.0}, std::tuple{0.08, 4.0, 4.0}}) {
            QPainterPath shadow;
            shadow.addRoundedRect(plate.adjusted(-grow / 2, -grow / 2 + drop, grow / 2, grow / 2 + drop), 20 + grow / 2,
                                  20 + grow / 2);
            QColor ink = Color::deepInk();
            ink.setAlphaF(float(alpha));
            painter.fillPath(shadow, ink);
        }
        QPainterPath shape;
        shape.addRoundedRect(plate, 20, 20);
        painter.fillPath(shape, companionCardFill(environment));
        painter.setPen(QPen(Color::tintedPanel(environment).resolve(environment), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 19.5, 19.5);
    }

private:
    static constexpr int kRoom = 6;
};

} // namespace

std::optional<QString> SignInView::errorLine(const AuthState& state, const std::optional<QString>& signedOutReason) {
    if (state.kind() == AuthState::Kind::Failed) return state.message();
    if (signedOutReason) return signedOutReason;
    return std::nullopt;
}

SignInView::SignInView(AuthService& auth, QWidget* parent) : QWidget(parent), auth_(auth) {
    setObjectName(QStringLiteral("signInView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 28 - 6, 16, 24);
    column->setSpacing(18);
    column->addWidget(new SignInTile(this), 0, Qt::AlignHCenter);

    auto* headline = new QVBoxLayout;
    headline->setSpacing(6);
    QLabel* title = inktext::label(L10n::string(QStringLiteral("Pemmo for Mac")), 20, FontWeight::Semibold,
                                   inktext::Ink::primary, inktext::Face::reading, this);
    title->setAlignment(Qt::AlignHCenter);
    headline->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* lead = inktext::label(
        L10n::string(QStringLiteral("Your meetings, tasks and Oru — one click away in the menu bar.")), 13,
        FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, this);
    lead->setAlignment(Qt::AlignHCenter);
    lead->setWordWrap(true);
    lead->setFixedWidth(290);
    // Centred at its fixed width, it keeps the height of the lines its text takes there (its hosts
    // size it from its size hint), whatever its font (eventFilter).
    lead_ = lead;
    lead->installEventFilter(this);
    headline->addWidget(lead, 0, Qt::AlignHCenter);
    column->addLayout(headline);

    errorRow_ = new QWidget(this);
    errorRow_->setObjectName(QStringLiteral("signInError"));
    errorRow_->setMaximumWidth(300);
    errorRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    new QHBoxLayout(errorRow_);
    errorRow_->layout()->setContentsMargins(0, 0, 0, 0);
    // Centred at up to 300 points, wrapping inside that width.
    auto* errorHolder = new QHBoxLayout;
    errorHolder->addStretch(1);
    errorHolder->addWidget(errorRow_);
    errorHolder->addStretch(1);
    column->addLayout(errorHolder);

    actions_ = new QVBoxLayout;
    actions_->setSpacing(10);
    column->addLayout(actions_);

    QLabel* footnote = inktext::label(
        L10n::string(QStringLiteral("Opens your browser. Password, Google, Microsoft and SSO all work.")), 11,
        FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, this);
    footnote->setAlignment(Qt::AlignHCenter);
    footnote->setWordWrap(true);
    column->addWidget(footnote);

    connect(&auth_, &AuthService::changed, this, &SignInView::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });
    refresh();
}

void SignInView::refresh() {
    const bool busy = auth_.state().kind() == AuthState::Kind::SigningIn;
    const std::optional<QString> error = errorLine(auth_.state(), auth_.signedOutReason());
    if (built_ && busy == busy_ && error == error_) return;
    busy_ = busy;
    error_ = error;
    built_ = true;
    rebuild();
}

void SignInView::rebuild() {
    onboarding::clearSection(errorRow_->layout());
    // Without a message the line takes no room at all.
    errorRow_->setVisible(error_.has_value());
    if (error_) {
        QWidget* line = onboarding::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *error_, 12,
                                                FontWeight::Regular, inktext::Ink::warning, true, errorRow_);
        errorRow_->layout()->addWidget(line);
    }

    onboarding::clearSection(actions_);
    if (!busy_) {
        auto* signIn = new AccentButton(L10n::string(QStringLiteral("Sign in with Pemmo")), QStringLiteral("arrow.right"),
                                        false, false, false, false,
                                        [this] {
                                            // A second press while the browser is open starts nothing.
                                            if (auth_.state().kind() != AuthState::Kind::SigningIn) auth_.signIn();
                                        },
                                        this);
        signIn->setObjectName(QStringLiteral("signInButton"));
        actions_->addWidget(signIn, 0, Qt::AlignHCenter);
    } else {
        auto* progress = new QHBoxLayout;
        progress->setSpacing(8);
        auto* spinner = new onboarding::SmallSpinner(this);
        spinner->setObjectName(QStringLiteral("signInSpinner"));
        progress->addStretch(1);
        progress->addWidget(spinner, 0, Qt::AlignVCenter);
        QLabel* waiting = inktext::label(L10n::string(QStringLiteral("Finish signing in in your browser…")), 12,
                                         FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, this);
        waiting->setObjectName(QStringLiteral("signInWaiting"));
        progress->addWidget(waiting);
        progress->addStretch(1);
        actions_->addLayout(progress);
        PemmoButton* cancel = onboarding::softButton(L10n::string(QStringLiteral("Cancel")), [this] { auth_.cancelSignIn(); }, this);
        cancel->setObjectName(QStringLiteral("signInCancel"));
        actions_->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    inktext::restyle(this);
}


bool SignInView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lead_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Resize)) {
        const int lines = lead_->heightForWidth(lead_->width());
        if (lines != lead_->minimumHeight()) lead_->setMinimumHeight(lines);
    }
    return QWidget::eventFilter(watched, event);
}
} // namespace pemmo
