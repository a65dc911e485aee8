#pragma once
// The People tab of the meeting panel: who is in the meeting and which voice is whose. A header
// with the counts, the people spotted on the call's screen (add or dismiss), the attendees (add,
// rename, remove, attach and detach voices) and the voices heard (name one by picking an
// attendee or typing a name, detach a name, confirm or refuse the assistant's guess).
//
// It owns no meeting data: the facts come from the recording coordinator and its live session
// through the source, and every action goes back through the source's functions. Its own state
// is the text being typed and which attendee or voice is being edited. The add field is built
// once; the blocks above and below it are built again when a fact or the editing state changed.
//
// Main thread only; the source's objects must outlive the view.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "live/AssistItems.h"
#include "live/Participant.h"
#include "ui/DeferredRefresh.h"
#include "panelmodel/HUDPrefs.h"
#include "panelmodel/VoiceModel.h"

class QMenu;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class ComposerField;
class HUDViewModel;
class PemmoButton;

class HUDPeopleView final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        QList<RoomAttendee> roster;
        QList<Voice> voices;
        QList<AttendeeSuggestion> spotted;
        std::optional<Participant> host;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const Facts&) const = default;
    };
    struct Actions {
        std::function<void(const AttendeeSuggestion&)> acceptSpotted;
        std::function<void(const std::optional<QString>& key)> dismissSpotted; // none: all of them
        std::function<void(const QString& voiceKey, const QString& name)> setSpeakerName;
        std::function<std::optional<RoomAttendee>(const QString& name, const QString& email, const QString& source)>
            updateRoster;
        std::function<void(const RoomAttendee&, const QString& newName)> renameAttendee;
        std::function<void(const RoomAttendee&)> removeAttendee;
        std::function<void(const SpeakerSuggestion&)> dismissSpeakerSuggestion;
        std::function<void(const SpeakerSuggestion&)> acceptSpeakerSuggestion;
    };
    struct Source {
        std::function<Facts()> facts;
        Actions actions;
    };

    // On the panel's model: the coordinator's roster, voices and spotted people, its live session.
    HUDPeopleView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent = nullptr);
    HUDPeopleView(Source source, HUDPrefs& prefs, QWidget* parent = nullptr);
    ~HUDPeopleView() override;

    void refresh();
    void scheduleRefresh();
    const Facts& facts() const { return facts_; }

    // ---- Attendees.
    const QString& newName() const { return newName_; }
    void setNewName(const QString& text);
    void addAttendee();
    void startRename(const RoomAttendee& attendee);
    void setRenameText(const QString& text) { renameText_ = text; }
    void commitRename();
    void cancelRename();
    const std::optional<RoomAttendee>& renaming() const { return renaming_; }
    void attachVoice(const RoomAttendee& attendee, const QString& voiceKey);
    void detachVoice(const QString& voiceKey);
    void detachAllVoices(const RoomAttendee& attendee);
    void removeAttendee(const RoomAttendee& attendee);
    void acceptSpotted(const AttendeeSuggestion& suggestion);
    void dismissSpotted(const std::optional<QString>& key);

    // ---- Voices.
    void startNamingVoice(const QString& voiceKey);
    void setVoiceNameText(const QString& text) { voiceNameText_ = text; }
    void commitVoiceName();
    void cancelVoiceName();
    const std::optional<QString>& namingVoice() const { return namingVoice_; }
    void confirmSuggestion(const QString& voiceKey);
    void refuseSuggestion(const QString& voiceKey);

    // ---- Menus as they would open now (the caller owns them).
    QMenu* attachMenu(const RoomAttendee& attendee);
    QMenu* optionsMenu(const RoomAttendee& attendee);
    QMenu* whoIsThisMenu(const QString& voiceKey);

    // Texts of every visible label and button (tests and checks).
    QStringList shownTexts() const;
    // A shown button by its text or tooltip; null when none.
    PemmoButton* button(const QString& textOrTip) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildSpotted();
    QWidget* buildAttendeeRow(const RoomAttendee& attendee);
    QWidget* buildVoiceChip(const Voice& voice);
    QWidget* buildVoices();
    QWidget* buildVoiceRow(const Voice& voice);
    QWidget* buildSuggestionCard(const Voice& voice);
    int size(double base, int floor) const;
    std::optional<Voice> voice(const QString& key) const;

    Source source_;
    HUDPrefs& prefs_;
    Facts facts_;
    bool built_ = false;
    int builtLook_ = -1; // ViewEnvironment::inkLook() the rows were built with
    DeferredRefresh deferred_{this, [this] { refresh(); }};

    QString newName_;
    std::optional<RoomAttendee> renaming_;
    QString renameText_;
    std::optional<QString> namingVoice_;
    QString voiceNameText_;

    QVBoxLayout* top_ = nullptr;        // header, spotted, attendees' label and rows
    QVBoxLayout* bottom_ = nullptr;     // voices
    QWidget* topBlock_ = nullptr;
    QWidget* bottomBlock_ = nullptr;
    ComposerField* addField_ = nullptr;
    AccentButton* addButton_ = nullptr;
};

} // namespace pemmo
