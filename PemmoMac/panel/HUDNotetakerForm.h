#pragma once
// The status block of the notetaker form, shown while the service's notetaker is on its way into
// the meeting: who it is and where it is heading (with "Sent by" when the user follows someone
// else's), its journey, a sentence on where it stands (a warning after 90 s of waiting or when the
// meeting refused it permission to record), the notetaker's last error, and the way on: "Open
// meeting" when the event has a meeting link, "Open Pemmo" and a hint.
//
// It shows what setState gives it; main thread only.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "meetings/NotetakerBot.h"
#include "records/MeetingLink.h"
#include "panelmodel/HUDPrefs.h"

class QHBoxLayout;
class QLabel;

namespace pemmo {

class AccentButton;
class Chip;
class HUDSymbolLine;
class NotetakerJourney;
class NotetakerMark;
class PemmoButton;
class SymbolIcon;

class HUDNotetakerForm final : public QWidget {
    Q_OBJECT

public:
    struct State {
        std::optional<NotetakerBot> bot;
        bool waitingLong = false;
        bool adopted = false;
        std::optional<MeetingLink::Platform> platform;
        std::optional<QUrl> meetingLink; // the event's meeting, when it has one
        std::optional<QString> error;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };
    // The detail row warns after a long wait, and when the meeting refused recording (that exact
    // status); otherwise it informs.
    static bool detailWarns(bool waitingLong, const NotetakerBot& bot);

    HUDNotetakerForm(HUDPrefs& prefs, std::function<void(const QUrl&)> onOpenMeeting, std::function<void()> onOpenPemmo,
                     QWidget* parent = nullptr);

    void setState(const State& state);

    QString nameText() const;
    QString stageText() const;
    // The "Sent by" chip, when one shows.
    Chip* chip() const { return chip_; }
    NotetakerJourney* journey() const { return journey_; }
    QWidget* detailRow() const { return detailRow_; }
    QString detailSymbol() const;
    QString detailText() const;
    HUDSymbolLine* errorLine() const { return error_; }
    AccentButton* openMeetingButton() const { return openMeeting_; }
    PemmoButton* openPemmoButton() const { return openPemmo_; }

private:
    void apply();

    HUDPrefs& prefs_;
    std::function<void(const QUrl&)> onOpenMeeting_;
    State state_;
    bool applied_ = false;
    NotetakerMark* mark_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* stage_ = nullptr;
    QHBoxLayout* identity_ = nullptr;
    Chip* chip_ = nullptr;
    QString chipText_;
    NotetakerJourney* journey_ = nullptr;
    bool journeyCompact_ = false;
    QWidget* detailRow_ = nullptr;
    SymbolIcon* detailIcon_ = nullptr;
    QString detailSymbol_;
    QLabel* detail_ = nullptr;
    HUDSymbolLine* error_ = nullptr;
    AccentButton* openMeeting_ = nullptr;
    PemmoButton* openPemmo_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace pemmo
