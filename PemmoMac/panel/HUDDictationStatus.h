#pragma once
// The line over the panel's question bar while a dictation runs or after one failed: a small
// spinner and what the dictation is doing, or the warning mark and the error it left. It sits on
// the panel's glass plate and is sized by the panel size.
//
// It follows the dictation's phase and error (its changed()); setState shows a state without one
// (the gallery). Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "voice/OruDictation.h"
#include "panelmodel/HUDPrefs.h"

class QLabel;

namespace pemmo {

class SymbolIcon;

class HUDDictationStatus final : public QWidget {
    Q_OBJECT

public:
    using Phase = OruDictation::Phase;

    HUDDictationStatus(OruDictation* dictation, HUDPrefs& prefs, QWidget* parent = nullptr);

    void setState(Phase phase, std::optional<QString> error);
    // ---- Rules.
    // The error shows only while idle; otherwise the spinner line of the phase.
    static bool showsError(Phase phase, const std::optional<QString>& error);
    static QString text(Phase phase, const std::optional<QString>& error);
    // 13 scaled by the panel size, at least 11: 11 compact, 13 regular, 18 large.
    static int fontSize(HUDPrefs::Size size);

    QString text() const;
    bool spinning() const;
    QLabel* label() const { return label_; }

private:
    class Spinner;
    void refresh();

    QPointer<OruDictation> dictation_;
    HUDPrefs& prefs_;
    Phase phase_ = Phase::idle;
    std::optional<QString> error_;
    Spinner* spinner_ = nullptr;
    SymbolIcon* warning_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace pemmo
