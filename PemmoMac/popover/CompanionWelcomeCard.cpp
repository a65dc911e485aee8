#include "popover/CompanionWelcomeCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "popover/OnboardingKit.h"
#include "foundation/L10n.h"
#include "meetings/CaptureMethod.h"
#include "platform/UserDefaults.h"
#include "ui/AccentButton.h"
#include "ui/CompanionCard.h"
#include "ui/FlowLayout.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kWelcomeSteps = 3;

// The made-up meeting of the tour sits on the plain card plate, without shadows.
class WelcomeSamplePanel final : public QWidget {
public:
    explicit WelcomeSamplePanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("welcomeSample"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, companionCardFill(ViewEnvironment::of(this)));
    }
};

} // namespace

QString CompanionWelcomeCard::titleText(std::optional<int> step) {
    if (!step) return L10n::tr("Make Pemmo yours");
    return onboarding::filled("Sample meeting · %lld of 3", {onboarding::number(*step + 1)});
}

CompanionWelcomeCard::CompanionWelcomeCard(Input input, Actions actions, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), actions_(std::move(actions)), defaults_(defaults) {
    setObjectName(QStringLiteral("companionWelcomeCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 14, 14, 14);
    layout_->setSpacing(12);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        inktext::restyle(this);
        update();
    });
    rebuild();
}

void CompanionWelcomeCard::setCaptureReady(bool ready) {
    if (input_.captureReady == ready) return;
    input_.captureReady = ready;
    if (!step_) rebuild();
}

void CompanionWelcomeCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    if (input_.openSample) setStep(0);
}

void CompanionWelcomeCard::setStep(std::optional<int> step) {
    step_ = step;
    rebuild();
}

void CompanionWelcomeCard::rebuild() {
    onboarding::clearSection(layout_);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    QLabel* title = onboarding::wrappedLabel(titleText(step_), 16, FontWeight::Medium, inktext::Ink::primary, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    header->addWidget(title, 1, Qt::AlignTop);
    auto* close = new IconButton(QStringLiteral("xmark"), Color::textPrimary(), std::nullopt, 28,
                                 L10n::tr("Explore on my own"), [this] { if (actions_.onDismiss) actions_.onDismiss(); }, this);
    close->setObjectName(QStringLiteral("welcomeClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout_->addLayout(header);

    if (step_) {
        addTourStep(*step_);
    } else {
        addChoices();
    }
    inktext::restyle(this);
}

void CompanionWelcomeCard::addChoices() {
    layout_->addWidget(onboarding::wrappedLabel(
        L10n::tr("Choose a starting point. You can explore the app before granting recording access."), 13,
        FontWeight::Regular, inktext::Ink::secondary, this));

    const auto addButton = [this](const QString& title, const char* name, std::function<void()> action) {
        PemmoButton* button = onboarding::softButton(title, std::move(action), this);
        button->setObjectName(QString::fromLatin1(name));
        layout_->addWidget(button, 0, Qt::AlignLeft);
    };
    if (input_.captureReady) {
        addButton(L10n::tr("See a sample meeting"), "welcomeFirst", [this] { setStep(0); });
    } else {
        addButton(L10n::tr("Set up call capture on this Mac"), "welcomeFirst",
                  [this] { if (actions_.onSetup) actions_.onSetup(); });
    }
    if (input_.notetakerAvailable) {
        addButton(L10n::string(QStringLiteral("Use a meeting notetaker")), "welcomeNotetaker", [this] {
            defaults_.set(QString::fromLatin1(CaptureMethods::storageKey), CaptureMethods::rawValue(CaptureMethod::notetaker));
            sampleNotetaker_ = true;
            setStep(0);
        });
    }
    addButton(L10n::string(QStringLiteral("Ask Oru about my work")), "welcomeAsk", [this] { if (actions_.onAsk) actions_.onAsk(); });

    // Side by side when they fit, else one under the other.
    auto* links = new QWidget(this);
    auto* flow = new FlowLayout(12, links);
    flow->setContentsMargins(0, 0, 0, 0);
    PemmoButton* tour = onboarding::textLink(L10n::tr("Take a sample tour"), 12, FontWeight::Medium, inktext::Ink::accent,
                                             [this] { setStep(0); }, links);
    tour->setObjectName(QStringLiteral("welcomeTour"));
    flow->addWidget(tour);
    PemmoButton* explore = onboarding::textLink(L10n::tr("Explore on my own"), 12, FontWeight::Medium,
                                                inktext::Ink::accent, [this] { if (actions_.onDismiss) actions_.onDismiss(); },
                                                links);
    explore->setObjectName(QStringLiteral("welcomeExplore"));
    flow->addWidget(explore);
    layout_->addWidget(links);
}

void CompanionWelcomeCard::addTourStep(int step) {
    QWidget* sampleOnly = onboarding::symbolLabel(QStringLiteral("sparkles"), L10n::tr("Sample only · nothing is recorded or saved"),
                                                  11, FontWeight::Medium, inktext::Ink::secondary, false, this);
    layout_->addWidget(sampleOnly);
    // The popover always passes three titles; a shorter list shows no title rather than failing.
    const QString stepTitle = step < input_.titles.size() ? input_.titles.at(step) : QString();
    QLabel* title = onboarding::wrappedLabel(stepTitle, 14, FontWeight::Medium, inktext::Ink::primary, this);
    title->setObjectName(QStringLiteral("welcomeStepTitle"));
    layout_->addWidget(title);

    auto* panel = new WelcomeSamplePanel(this);
    auto* content = static_cast<QVBoxLayout*>(panel->layout());
    const auto line = [panel, content](const QString& text, qreal size, FontWeight weight, inktext::Ink ink) {
        QLabel* label = onboarding::wrappedLabel(text, size, weight, ink, panel);
        content->addWidget(label);
        return label;
    };
    const auto heading = [panel, content](const char* symbol, const QString& text) {
        content->addWidget(onboarding::symbolLabel(QString::fromLatin1(symbol), text, 12, FontWeight::Medium,
                                                   inktext::Ink::primary, false, panel));
    };
    switch (step) {
    case 0:
        line(L10n::tr("Acme project check-in"), 13, FontWeight::Medium, inktext::Ink::primary);
        line(L10n::tr("Goal: agree on a pilot owner and a launch date."), 13, FontWeight::Regular, inktext::Ink::primary);
        line(sampleNotetaker_
                 ? L10n::tr("Your preference is now Notetaker. It joins as a visible participant only when you send it to a real meeting.")
                 : L10n::tr("Open a meeting brief from Today. When the real call starts, choose how Pemmo should capture it."),
             12, FontWeight::Regular, inktext::Ink::secondary)
            ->setObjectName(QStringLiteral("welcomeStepNote"));
        break;
    case 1:
        heading("text.quote", L10n::tr("Sample transcript"));
        line(L10n::tr("Tova: I’ll send the pilot plan by Friday."), 13, FontWeight::Regular, inktext::Ink::primary);
        line(L10n::tr("The real meeting panel shows what is being captured, live captions, and any issue that needs attention. Bookmark a useful moment to find it later."),
             12, FontWeight::Regular, inktext::Ink::secondary);
        break;
    default:
        heading("checkmark.seal", L10n::tr("Sample review"));
        line(L10n::tr("Decision: start with a small pilot."), 13, FontWeight::Regular, inktext::Ink::primary);
        line(L10n::tr("Suggested task: Tova sends the pilot plan on Friday."), 13, FontWeight::Regular, inktext::Ink::primary);
        line(L10n::tr("After your first real meeting, open its review to check the notes and source evidence. Confirm the owner and date before turning a suggestion into a commitment."),
             12, FontWeight::Regular, inktext::Ink::secondary);
        break;
    }
    layout_->addWidget(panel);

    auto* navigation = new QHBoxLayout;
    if (step > 0) {
        PemmoButton* back = onboarding::softButton(L10n::string(QStringLiteral("Back")), [this] { setStep(*step_ - 1); }, this);
        back->setObjectName(QStringLiteral("welcomeBack"));
        navigation->addWidget(back);
    }
    navigation->addStretch(1);
    const bool last = step >= kWelcomeSteps - 1;
    auto* forward = new AccentButton(last ? L10n::tr("Explore my day") : L10n::tr("Next"), QStringLiteral("arrow.right"),
                                     false, true, false, false,
                                     [this, last] {
                                         if (last) {
                                             if (actions_.onDismiss) actions_.onDismiss();
                                         } else {
                                             setStep(*step_ + 1);
                                         }
                                     },
                                     this);
    forward->setObjectName(QStringLiteral("welcomeForward"));
    navigation->addWidget(forward);
    layout_->addLayout(navigation);
}

void CompanionWelcomeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    QColor tint = Color::fromHex(ThemePalette::current().primaryHex);
    tint.setAlphaF(0.08f);
    painter.fillPath(shape, tint);
}

} // namespace pemmo
