#include "panel/HUDDictationStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "foundation/L10n.h"
#include "panel/PanelStyle.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

// The mini spinner: turns while shown.
class HUDDictationStatus::Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(12, 12);
        timer_.setInterval(33);
        connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintSpinner(p, QRectF(rect()).center(), 10, color, FrameClock::now());
    }
    void showEvent(QShowEvent*) override {
        if (!ViewEnvironment::of(this).reduceMotion()) timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }

private:
    QTimer timer_;
};

HUDDictationStatus::HUDDictationStatus(OruDictation* dictation, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), dictation_(dictation), prefs_(prefs) {
    setObjectName(QStringLiteral("hudDictationStatus"));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    spinner_ = new Spinner;
    warning_ = new SymbolIcon(QStringLiteral("exclamationmark.circle"), 13, FontWeight::Regular);
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    line->addWidget(warning_, 0, Qt::AlignVCenter);
    line->addWidget(label_, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassPlate(row, 10, 6, std::nullopt, prefs_));
    if (dictation_) {
        phase_ = dictation_->phase();
        error_ = dictation_->error();
        connect(dictation_, &OruDictation::changed, this, [this] {
            if (dictation_) setState(dictation_->phase(), dictation_->error());
        });
    }
    connect(&prefs_, &HUDPrefs::changed, this, &HUDDictationStatus::refresh);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &HUDDictationStatus::refresh);
    refresh();
}

void HUDDictationStatus::setState(Phase phase, std::optional<QString> error) {
    phase_ = phase;
    error_ = std::move(error);
    refresh();
}

bool HUDDictationStatus::showsError(Phase phase, const std::optional<QString>& error) {
    return phase == Phase::idle && error.has_value();
}

QString HUDDictationStatus::text(Phase phase, const std::optional<QString>& error) {
    if (showsError(phase, error)) return *error; // already in the interface language
    switch (phase) {
    case Phase::finishing: return L10n::string(QStringLiteral("Finishing dictation…"));
    case Phase::authorizing: return L10n::string(QStringLiteral("Allow microphone and speech access to dictate."));
    case Phase::listening:
    case Phase::idle: break;
    }
    return L10n::string(QStringLiteral("Dictating… Stop to edit and send."));
}

int HUDDictationStatus::fontSize(HUDPrefs::Size size) {
    return PanelStyle::textSize(13, 11, size);
}

QString HUDDictationStatus::text() const {
    return label_->text();
}

bool HUDDictationStatus::spinning() const {
    return !showsError(phase_, error_);
}

void HUDDictationStatus::refresh() {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor ink = PanelStyle::secondaryText(env);
    const bool error = showsError(phase_, error_);
    spinner_->color = ink;
    spinner_->setVisible(!error);
    warning_->setVisible(error);
    warning_->setForeground(Color::warning());
    label_->setText(text(phase_, error_));
    label_->setFont(readingFont(this, fontSize(prefs_.size()), FontWeight::Regular));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ink);
    label_->setPalette(palette);
    spinner_->update();
}

} // namespace pemmo
