#pragma once
// The phone window: "Pemmo Phone", a titled window that stays above others, 440 × 720 at first
// (at least 400 × 560, at most 1200 × 1400), kept where the user left it (the frame under
// "pemmo.windowFrame.PemmoPhoneNative"). It hosts the phone view. Closing only hides it: the same
// window shows again at the next request, for the life of the controller.
#include <QObject>
#include <QSize>
#include <QString>
#include <QPointer>
#include <memory>

class QWidget;

namespace pemmo {

class LanguageService;
class PhoneController;
class PhoneEngine;
class PhoneView;
class ThemeStore;
class UserDefaults;

class PhoneWindowController final : public QObject {
    Q_OBJECT

public:
    static inline const QString kAutosaveName = QStringLiteral("PemmoPhoneNative");
    static constexpr QSize kInitialSize{440, 720};
    static constexpr QSize kMinimumSize{400, 560};
    static constexpr QSize kMaximumSize{1200, 1400};

    PhoneWindowController(PhoneController& controller, LanguageService& languages, ThemeStore& theme,
                          UserDefaults& defaults, QObject* parent = nullptr);
    ~PhoneWindowController() override;

    static QString frameKey();
    QWidget* window() const;
    PhoneView* view() const;
    // Shows the window where it was (centred the first time), raises it and gives it the focus.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> window_;
    PhoneView* view_ = nullptr;
    QPointer<PhoneEngine> engine_;
};

} // namespace pemmo
