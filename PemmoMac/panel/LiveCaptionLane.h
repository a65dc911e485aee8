#pragma once
// The one-line live caption strip: a coloured dot and the speaker's short name, then the words
// being said, whose end stays in view. While capture is paused it shows the host's status text
// (and the last words dimmed); before anybody spoke, a gently breathing "Listening…". A finished
// line with a translation shows the source line, the translation or both, as the setting
// "pemmo.captions.display" says (followed as it changes, so the settings window applies at once).
// The whole strip is a button that opens the live transcript.
//
// Its host (the companion capsule) gives it its inputs; accessibility settings come from the
// view environment. Main thread only.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "panel/LiveCaption.h"
#include "ui/PemmoButton.h"
#include "ui/DrawingKey.h"

class QLabel;
class QWidget;

namespace pemmo {

class FrameTicker;
class TailTicker;
class UserDefaults;

class LiveCaptionLane final : public PemmoButton {
    Q_OBJECT

public:
    static constexpr auto kDisplayKey = "pemmo.captions.display";

    struct Inputs {
        std::optional<LiveCaption> caption;
        QString status;              // the host's status line, shown while paused
        bool paused = false;
        QColor tint;                 // the speaker dot and the typing caret
        bool onDark = false;         // drawn on a dark surface: white text roles
        double scale = 1;            // the host's size factor
        std::optional<QColor> statusTint;

        bool operator==(const Inputs&) const = default;
    };

    // What the strip shows, decided from its inputs and the display setting.
    enum class Shows { status, placeholder, translated, caption };
    static Shows decide(const Inputs& inputs, const QString& display);

    // `defaults` holds the display setting and must outlive the strip.
    LiveCaptionLane(std::function<void()> onOpenTranscript, UserDefaults& defaults, QWidget* parent = nullptr);
    ~LiveCaptionLane() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    Shows shows() const { return shows_; }
    // The display setting as read last ("both" when unset or unknown).
    QString display() const;
    // What assistive technologies read as the strip's value.
    QString accessibleValue() const;
    bool isBreathing() const;
    QSize minimumSizeHint() const override;

    // The short form of a speaker's name: at most `limit` characters.
    static QString shortName(const QString& name, int limit = 16);
    // The placeholder's opacity at frame time `seconds`: full to 55 % and back, 1.1 s each way.
    static double breathingOpacity(double seconds);

    // The parts, for the host's tests and the gallery.
    QLabel* statusLabel() const { return status_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* speakerTag() const { return speakerTag_; }
    QLabel* speakerName() const { return speakerName_; }
    TailTicker* ticker() const { return ticker_; }
    TailTicker* sourceTicker() const { return source_; }
    TailTicker* translationTicker() const { return translation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hoverChanged() override;

private:
    void rebuild();

    UserDefaults& defaults_;
    Inputs inputs_;
    Shows shows_ = Shows::placeholder;
    QString display_;
    // The environment the parts were last built in (none before the first build): they show inputs_.
    std::optional<DrawingKey> builtFor_;
    QWidget* content_;
    QLabel* status_;
    QWidget* placeholder_;
    QWidget* speakerTag_;
    QWidget* dot_;
    std::optional<QColor> dotTint_; // what the dot shows
    QLabel* speakerName_;
    QWidget* column_;
    TailTicker* source_;
    TailTicker* translation_;
    TailTicker* ticker_;
    FrameTicker* breathing_;
};

} // namespace pemmo
