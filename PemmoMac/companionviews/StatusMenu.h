#pragma once
// The user's own chat status as a compact menu button: a presence dot, the custom text or the
// status label, and a chevron. Its menu sets the presence (active, away), do-not-disturb for an
// hour, until this evening or until tomorrow morning (and turns it off), clears the custom text,
// and opens a small editor for a new custom text. Every change goes through
// UserChatClient::setStatus, which shows it at once; the menu keeps only the editor's text and
// whether the editor is open.
//
// The menu fires no callbacks. Times are local; `clock` gives now. Main thread only.
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QTimeZone;

namespace pemmo {

class AccentButton;
class Clock;
class ComposerField;
class PemmoButton;
class UserChatClient;
struct ChatStatus;

class StatusMenu final : public QWidget {
    Q_OBJECT

public:
    enum class Dot { red, amber, green, secondary };

    // `chat` and `clock` outlive the menu.
    explicit StatusMenu(UserChatClient& chat, QWidget* parent = nullptr);
    StatusMenu(UserChatClient& chat, Clock& clock, QWidget* parent = nullptr);
    ~StatusMenu() override;

    // ---- Decisions.
    static bool dndOn(const ChatStatus& status);
    static Dot dot(const ChatStatus& status, bool connected);
    // The custom text when set, else the status label.
    static QString label(const ChatStatus& status);
    // Today at 18:00 local time (the next existing time when 18:00 is skipped, the first of two)
    // when that is later than now; else four hours from now.
    static QDateTime eveningEnd(const QDateTime& now);
    static QDateTime eveningEnd(const QDateTime& now, const QTimeZone& zone);
    // Blanks and tabs dropped from both ends; line breaks kept.
    static QString trimmedHorizontally(const QString& text);

    // ---- Parts.
    PemmoButton* button() const { return button_; }
    QLabel* textLabel() const { return text_; }
    QMenu* menu() const { return menu_; }
    QWidget* editor() const { return editor_; }
    ComposerField* editorField() const { return field_; }
    AccentButton* saveButton() const { return save_; }
    PemmoButton* cancelButton() const { return cancel_; }
    bool isEditing() const { return editing_; }
    Dot currentDot() const;

    // Rebuilds the menu's items from the status now (also done before the menu opens).
    void rebuildMenu();
    void openEditor();
    void closeEditor();
    // Sets the trimmed editor text as the custom text; nothing when it is empty.
    void saveCustomText();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void send(std::optional<QString> presence, std::optional<std::optional<QString>> customText,
              std::optional<std::optional<QDateTime>> dndUntil);
    void refreshSave();

    UserChatClient& chat_;
    Clock& clock_;
    PemmoButton* button_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* text_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* editor_ = nullptr;
    QLabel* editorTitle_ = nullptr;
    ComposerField* field_ = nullptr;
    AccentButton* save_ = nullptr;
    PemmoButton* cancel_ = nullptr;
    QString customText_;
    bool editing_ = false;
};

} // namespace pemmo
