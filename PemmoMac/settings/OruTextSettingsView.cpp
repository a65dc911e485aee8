#include "settings/OruTextSettingsView.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>

#include "voice/OruTextSettings.h"
#include "foundation/L10n.h"
#include "platform/Log.h"
#include "settings/blocks/SettingsBlocks.h"
#include "ui/AccentButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

QString textPage(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

PemmoButton* textPageSoftButton(const char* title, bool compact, std::function<void()> action, QWidget* parent) {
    auto* button = new PemmoButton(std::move(action), textPage(title), parent);
    PemmoSoftButtonStyle style;
    style.compact = compact;
    button->setButtonStyle(style);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Numbers and codes: digits of equal width, selectable.
QLabel* textPageNumberLabel(qreal size, bool reading, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = reading ? readingFont(parent, size, FontWeight::Medium) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!reading) {
        font.setPixelSize(int(size));
        font.setWeight(QFont::Medium);
    }
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    SettingsText::setColor(label, Color::textPrimary().resolve(parent));
    return label;
}

// The first card's buttons: one row, vertically centred, when the row fits the width it is given;
// otherwise one column aligned to the leading edge. The height follows the width, so the card
// grows when the buttons stack.
class TextPageButtonLayout final : public QLayout {
public:
    explicit TextPageButtonLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(8);
    }
    ~TextPageButtonLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return fits(width) ? rowHeight() : columnHeight(); }
    QSize sizeHint() const override { return QSize(rowWidth(), rowHeight()); }
    QSize minimumSize() const override {
        int width = 0;
        for (QLayoutItem* item : visible()) width = std::max(width, item->sizeHint().width());
        return QSize(width, rowHeight());
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        inRow_ = fits(rect.width());
        int x = rect.x();
        int y = rect.y();
        const int height = rowHeight();
        for (QLayoutItem* item : visible()) {
            const QSize size = item->sizeHint();
            if (inRow_) {
                item->setGeometry(QRect(QPoint(x, rect.y() + (height - size.height()) / 2), size));
                x += size.width() + spacing();
            } else {
                item->setGeometry(QRect(QPoint(rect.x(), y), size));
                y += size.height() + spacing();
            }
        }
    }
    bool inRow() const { return inRow_; }

private:
    QList<QLayoutItem*> visible() const {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) shown << item;
        return shown;
    }
    bool fits(int width) const { return rowWidth() <= width; }
    int rowWidth() const {
        const QList<QLayoutItem*> shown = visible();
        int width = std::max<int>(0, int(shown.size()) - 1) * spacing();
        for (QLayoutItem* item : shown) width += item->sizeHint().width();
        return width;
    }
    int rowHeight() const {
        int height = 0;
        for (QLayoutItem* item : visible()) height = std::max(height, item->sizeHint().height());
        return height;
    }
    int columnHeight() const {
        const QList<QLayoutItem*> shown = visible();
        int height = std::max<int>(0, int(shown.size()) - 1) * spacing();
        for (QLayoutItem* item : shown) height += item->sizeHint().height();
        return height;
    }

    QList<QLayoutItem*> items_;
    bool inRow_ = true;
};

} // namespace

OruTextSettingsView::OruTextSettingsView(OruTextSettings& service, Hooks hooks, QWidget* parent)
    : QWidget(parent), service_(service), hooks_(std::move(hooks)) {
    build();
    connect(&service_, &OruTextSettings::changed, this, &OruTextSettingsView::refresh);
    refresh();
}

OruTextSettingsView::~OruTextSettingsView() {
    if (loadToken_) loadToken_->cancel();
}

void OruTextSettingsView::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(18);

    // ---- Text Oru
    textCard_ = new SettingsCard(textPage("Text Oru"), this);
    textCard_->addWidget(new SettingsNote(
        textPage("Your Oru conversation, in your messages. Ask a question, share a meeting update, or send a photo of a business card.")));
    oruNumber_ = textPageNumberLabel(17, true, this);
    textCard_->addWidget(oruNumber_);
    buttons_ = new QWidget(this);
    buttonsLayout_ = new TextPageButtonLayout(buttons_);
    openMessages_ = textPageSoftButton("Open Messages", false, [this] {
        if (const auto url = OruTextSettings::smsURL(service_.config()["oru_number"].stringValue())) QDesktopServices::openUrl(*url);
    }, buttons_);
    textMe_ = new AccentButton(textPage("Text me now"), std::nullopt, false, false, false, false, [this] {
        spawn(&service_, service_.textMe(), "text me now");
    }, buttons_);
    recentTexts_ = textPageSoftButton("Recent texts", false, [this] { openAppLink(QStringLiteral("/oru-text")); }, buttons_);
    for (QWidget* button : {static_cast<QWidget*>(openMessages_), static_cast<QWidget*>(textMe_), static_cast<QWidget*>(recentTexts_)})
        buttonsLayout_->addWidget(button);
    textCard_->addWidget(buttons_);
    noLine_ = new SettingsNote(textPage("Your workspace needs a Oru line that supports texting. Ask an admin to set it up in Phone & calling."));
    textCard_->addWidget(noLine_);
    column_->addWidget(textCard_);

    // ---- Updates by text
    updatesCard_ = new SettingsCard(textPage("Updates by text"), this);
    mayText_ = new SettingsToggle(textPage("Oru may text me"), Binding<bool>{[this] { return service_.flag("oru_may_text"); }, [this](const bool& on) {
        spawn(&service_, [](OruTextSettings& s, bool value) -> QCoro::Task<void> {
            JSONObject patch;
            patch.insert(QStringLiteral("oru_may_text"), JSONValue(value));
            co_await s.save(std::move(patch));
        }(service_, on), "update texts switch");
    }});
    updatesCard_->addWidget(mayText_);
    updatesCard_->addWidget(new SettingsNote(
        textPage("Oru texts updates from the routines and watchers you choose, between 7 am and 9 pm your time. Reply to continue the conversation.")));
    picker_ = new QComboBox;
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setName(picker_, textPage("Mobile for text updates"));
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= pickerNumbers_.size() || pickerNumbers_.at(index).isEmpty()) {
            refreshPicker();
            return;
        }
        const QString chosen = pickerNumbers_.at(index);
        refreshPicker(); // shows the service's value until the reply arrives
        spawn(&service_, [](OruTextSettings& s, QString number) -> QCoro::Task<void> {
            JSONObject patch;
            patch.insert(QStringLiteral("sms_number"), JSONValue(number));
            co_await s.save(std::move(patch));
        }(service_, chosen), "mobile for update texts");
    });
    mobileRow_ = new SettingsRow(textPage("Mobile for text updates"), false, picker_);
    updatesCard_->addWidget(mobileRow_);
    stopped_ = new SettingsNote(
        textPage("Texts are stopped for this mobile. Text START to Oru to resume replies, then enable updates here if you want them."),
        std::nullopt, Color::warning());
    updatesCard_->addWidget(stopped_);
    updatesCard_->addWidget(new SettingsNote(textPage("Text STOP to stop messages. Turning updates off here still lets you text Oru and get a reply.")));
    routines_ = textPageSoftButton("Choose routines and watchers", true,
                                   [this] { openAppLink(QStringLiteral("/oru-pulse?view=routines")); }, this);
    updatesCard_->addWidget(routines_);
    column_->addWidget(updatesCard_);

    // ---- Your mobile numbers
    numbersCard_ = new SettingsCard(textPage("Your mobile numbers"), this);
    numberList_ = new QWidget(this);
    numberListLayout_ = new QVBoxLayout(numberList_);
    numberListLayout_->setContentsMargins(0, 0, 0, 0);
    numberListLayout_->setSpacing(8);
    numbersCard_->addWidget(numberList_);
    codeIntro_ = SettingsText::label(textPage("Text VERIFY followed by this code to Oru from the mobile you added:"), 12,
                                     FontWeight::Regular, SettingsText::Tone::primary, this);
    numbersCard_->addWidget(codeIntro_);
    code_ = textPageNumberLabel(17, false, this);
    numbersCard_->addWidget(code_);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    number_ = new QLineEdit(this);
    number_->setPlaceholderText(textPage("Mobile number"));
    KitAccessibility::setName(number_, number_->placeholderText());
    number_->setFrame(false);
    number_->setMinimumHeight(28);
    number_->setTextMargins(12, 0, 12, 0);
    number_->setFont(readingFont(this, 13, FontWeight::Regular));
    // The field's fill follows the appearance (its text and placeholder take the application's).
    const auto styleNumber = [this] {
        const QColor fill = Color::hairline().resolve(this);
        number_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 14px; background: rgba(%1, %2, %3, %4); }")
                                   .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
    };
    styleNumber();
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, number_, styleNumber);
    connect(number_, &QLineEdit::textChanged, this, &OruTextSettingsView::updateAddEnabled);
    entry->addWidget(number_, 1, Qt::AlignVCenter);
    add_ = textPageSoftButton("Add", true, [this] { spawn(this, addNumber(number_->text()), "add a mobile"); }, this);
    entry->addWidget(add_, 0, Qt::AlignVCenter);
    numbersCard_->addLayout(entry);
    refresh_ = textPageSoftButton("Refresh texts", true, [this] { spawn(&service_, service_.load(), "refresh texts"); }, this);
    numbersCard_->addWidget(refresh_);
    column_->addWidget(numbersCard_);

    // ---- Notice and error
    noticeCard_ = new SettingsCard(std::nullopt, this);
    notice_ = SettingsText::label(QString(), 12, FontWeight::Regular, SettingsText::Tone::primary, this);
    noticeCard_->addWidget(notice_);
    column_->addWidget(noticeCard_);
    errorCard_ = new SettingsCard(std::nullopt, this);
    errorNote_ = new SettingsNote(QString(), std::nullopt, AdaptiveColor::fixed(Color::liveRed()));
    errorCard_->addWidget(errorNote_);
    reload_ = textPageSoftButton("Reload", true, [this] { spawn(&service_, service_.load(), "reload texts"); }, this);
    errorCard_->addWidget(reload_);
    column_->addWidget(errorCard_);
    column_->addStretch(1);
}

void OruTextSettingsView::refresh() {
    const JSONValue& config = service_.config();
    const bool available = service_.flag("sms_available");
    const bool busy = service_.busy();

    const std::optional<QString> oruNumber = config["oru_number"].stringValue();
    oruNumber_->setVisible(oruNumber.has_value());
    oruNumber_->setText(oruNumber.value_or(QString()));
    buttons_->setVisible(available);
    noLine_->setVisible(!available);
    openMessages_->setVisible(OruTextSettings::smsURL(oruNumber).has_value());
    textMe_->setEnabled(service_.canTextMe());

    updatesCard_->setVisible(available);
    const QStringList verified = service_.verifiedNumbers();
    const bool stopped = service_.flag("sms_opted_out");
    const bool mayText = service_.flag("oru_may_text");
    mayText_->refresh();
    // While texts are stopped the switch can go off, not on.
    mayText_->setEnabled(!busy && !verified.isEmpty() && !(stopped && !mayText));
    mobileRow_->setVisible(!verified.isEmpty());
    mobileRow_->setEnabled(!busy);
    refreshPicker();
    stopped_->setVisible(stopped);

    numbersCard_->setVisible(available);
    refreshNumbers();
    const JSONValue& pending = config["pending_verification"];
    const QString* code = pending.isObject() ? pending["code"].asString() : nullptr;
    codeIntro_->setVisible(code != nullptr);
    code_->setVisible(code != nullptr);
    code_->setText(code ? *code : QString());
    updateAddEnabled();
    refresh_->setEnabled(!busy);

    noticeCard_->setVisible(service_.notice().has_value());
    notice_->setText(service_.notice().value_or(QString()));
    errorCard_->setVisible(service_.error().has_value());
    errorNote_->setText(service_.error().value_or(QString()));
    buttonsLayout_->invalidate();
}

void OruTextSettingsView::refreshNumbers() {
    QList<std::pair<QString, QString>> rows;
    for (const JSONValue& element : service_.config()["numbers"].arrayValue()) {
        const QString number = element.isObject() ? element["e164"].stringValue().value_or(QString()) : QString();
        const bool verified = element.isObject() && element["verified"].boolValue().value_or(false);
        rows.append({number, textPage(verified ? "Verified" : "Waiting for verification")});
    }
    if (rows == numberRows_) return;
    numberRows_ = rows;
    while (QLayoutItem* item = numberListLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [number, status] : numberRows_) {
        auto* row = new QWidget(numberList_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* numberLabel = textPageNumberLabel(13, true, row);
        numberLabel->setFont(readingFont(this, 13, FontWeight::Regular));
        numberLabel->setText(number);
        layout->addWidget(numberLabel, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        QLabel* statusLabel = SettingsText::label(status, 12, FontWeight::Regular, SettingsText::Tone::secondary, row);
        statusLabel->setWordWrap(false);
        layout->addWidget(statusLabel, 0, Qt::AlignVCenter);
        numberListLayout_->addWidget(row);
    }
    numberList_->setVisible(!numberRows_.isEmpty());
}

void OruTextSettingsView::refreshPicker() {
    const QString chosen = service_.smsNumber();
    QStringList numbers;
    if (chosen.isEmpty()) numbers << QString();
    numbers << service_.verifiedNumbers();
    const QSignalBlocker blocker(picker_);
    if (numbers != pickerNumbers_) {
        pickerNumbers_ = numbers;
        picker_->clear();
        for (const QString& number : pickerNumbers_)
            picker_->addItem(number.isEmpty() ? textPage("Choose a verified mobile") : number);
    }
    int index = int(pickerNumbers_.indexOf(chosen));
    // A chosen mobile that is no longer verified shows as itself, after the list.
    if (index < 0) {
        pickerNumbers_ << chosen;
        picker_->addItem(chosen);
        index = int(pickerNumbers_.size()) - 1;
    }
    picker_->setCurrentIndex(index);
}

void OruTextSettingsView::updateAddEnabled() {
    add_->setEnabled(!service_.busy() && !number_->text().trimmed().isEmpty());
}

QList<std::pair<QString, QString>> OruTextSettingsView::numberRows() const {
    return numberRows_;
}

bool OruTextSettingsView::buttonsInRow() const {
    return static_cast<TextPageButtonLayout*>(buttonsLayout_)->inRow();
}

void OruTextSettingsView::openAppLink(const QString& link) {
    if (!hooks_.appURL || !hooks_.openDeepLink) return;
    if (const std::optional<QUrl> url = hooks_.appURL(link)) hooks_.openDeepLink(*url);
}

void OruTextSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startLoad();
}

void OruTextSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loadToken_) loadToken_->cancel();
    loadToken_.reset();
    loadIdentity_.reset();
}

void OruTextSettingsView::refreshAccount() {
    if (isVisible()) startLoad();
}

void OruTextSettingsView::startLoad() {
    // Without an account to follow (the gallery's samples) the page only shows the service.
    if (!hooks_.account) return;
    const auto [userId, workspaceId] = hooks_.account ? hooks_.account() : std::pair<std::optional<QString>, std::optional<QString>>();
    const QString identity = userId.value_or(QString()) + u':' + workspaceId.value_or(QString());
    if (loadIdentity_ == identity) return;
    if (loadToken_) loadToken_->cancel();
    loadIdentity_ = identity;
    CancellationToken token;
    loadToken_ = token;
    spawn(this, loadTask(userId, workspaceId, token), "text settings load");
}

QCoro::Task<void> OruTextSettingsView::loadTask(std::optional<QString> userId, std::optional<QString> workspaceId,
                                                CancellationToken token) {
    if (token.isCancelled()) co_return;
    service_.bind(userId, workspaceId);
    co_await service_.load(token);
}

QCoro::Task<void> OruTextSettingsView::addNumber(QString typed) {
    auto guard = guardOf(this);
    // Sent exactly as typed: the service checks and normalises it.
    JSONObject patch;
    patch.insert(QStringLiteral("add_number"), JSONValue(typed));
    const bool applied = co_await service_.save(std::move(patch));
    if (!guard) co_return;
    // Only an edit that went through clears the field, and only while it still holds what was sent.
    if (applied && !service_.error() && number_->text() == typed) number_->clear();
}

} // namespace pemmo
