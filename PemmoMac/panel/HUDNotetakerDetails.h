#pragma once
// The capture section of the open panel while the service's notetaker captures: the notetaker in
// the call (its mark breathing while it records, still while paused), its journey, who it sees in
// the call, the transcript warning, what the notetaker captures instead of this computer, the
// context error, the note on screen sharing and "Hide private details".
//
// It shows the Facts it is given; follow() keeps it in step with a coordinator. Main thread only.
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "meetings/NotetakerBot.h"
#include "panelmodel/HUDPrefs.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pemmo {

class Clock;
class HUDSymbolLine;
class NotetakerJourney;
class NotetakerMark;
class RecordingCoordinator;
class SwitchToggle;

class HUDNotetakerDetails final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        std::optional<NotetakerBot> bot;
        bool waitingLong = false;
        bool live = false;
        bool paused = false;
        std::optional<QString> transcriptStatus;
        std::optional<QString> contextError;
        QString shareNotice;
        bool privateMode = false;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const Facts&) const = default;
    };
    static Facts factsOf(RecordingCoordinator& recorder, const HUDPrefs& prefs, const QDateTime& now);

    HUDNotetakerDetails(HUDPrefs& prefs, std::function<void(bool)> setPrivateMode, QWidget* parent = nullptr);

    void follow(RecordingCoordinator& recorder, Clock& clock);
    void setFacts(const Facts& facts);

    NotetakerMark* mark() const { return mark_; }
    QString nameText() const;
    QString callText() const;
    QLabel* seenLine() const { return seen_; }
    HUDSymbolLine* transcriptLine() const { return transcript_; }
    SwitchToggle* privateSwitch() const { return privateSwitch_; }

private:
    void apply();

    HUDPrefs& prefs_;
    std::function<void(bool)> setPrivateMode_;
    Facts facts_;
    bool applied_ = false;
    QVBoxLayout* header_ = nullptr;
    QHBoxLayout* markRow_ = nullptr;
    NotetakerMark* mark_ = nullptr;
    bool markAnimating_ = false;
    QLabel* name_ = nullptr;
    QLabel* call_ = nullptr;
    NotetakerJourney* journey_ = nullptr;
    QLabel* seen_ = nullptr;
    HUDSymbolLine* transcript_ = nullptr;
    QLabel* source_ = nullptr;
    HUDSymbolLine* contextError_ = nullptr;
    QLabel* shareNotice_ = nullptr;
    SwitchToggle* privateSwitch_ = nullptr;
};

} // namespace pemmo
