#pragma once
// The microphone button beside the panel's question field. Idle it starts a dictation of the
// field's text (the draft) in the spoken language; while a dictation runs it stops it. The host
// may disable it, but only while idle: a running dictation can always be stopped.
//
// The button follows the dictation's phase (its changed()); setPhase shows a phase without one
// (the gallery). Main thread only; the dictation outlives the button or is dropped when it goes.
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "voice/OruDictation.h"

namespace pemmo {

class IconButton;

class HUDDictationButton final : public QWidget {
    Q_OBJECT

public:
    using Phase = OruDictation::Phase;

    // `text` reads the field, `setText` replaces it, `locale` is asked once per start.
    HUDDictationButton(OruDictation* dictation, std::function<QString()> text, std::function<void(const QString&)> setText,
                       std::function<QLocale()> locale, bool disabled, QWidget* parent = nullptr);

    void setHostDisabled(bool disabled);
    void setPhase(Phase phase);
    Phase phase() const { return phase_; }
    bool isActive() const { return phase_ != Phase::idle; }
    // The button shown now (the microphone, or stop while active).
    IconButton* button() const;
    QString symbol() const;
    QString help() const;
    // What a click does: stop a running dictation, else start one with the field's text.
    void activate();

private:
    void refresh();

    QPointer<OruDictation> dictation_;
    std::function<QString()> text_;
    std::function<void(const QString&)> setText_;
    std::function<QLocale()> locale_;
    bool hostDisabled_ = false;
    Phase phase_ = Phase::idle;
    IconButton* idle_ = nullptr;
    IconButton* active_ = nullptr;
};

} // namespace pemmo
