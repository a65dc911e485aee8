#pragma once
// A live sample of the meeting panel at the top of the panel settings: a sample line (a caption
// or a coaching cue, after the panel's glance mode) at the panel's text size and opacity, on a
// stage tinted with the accent, and under it the placement and size. It follows the panel's
// preferences and stored size at once.
#include <QString>
#include <QWidget>

#include "panelmodel/HUDPrefs.h"

class QLabel;

namespace pemmo {

class PanelLayoutPreferences;

class MeetingPanelPreview final : public QWidget {
    Q_OBJECT

public:
    MeetingPanelPreview(HUDPrefs& preferences, PanelLayoutPreferences& layout, QWidget* parent = nullptr);

    // The sample's text size: the panel's base size (11.48, 14, 18.9) rounded, at least 12.
    static int sampleFontSize(HUDPrefs::Size size);
    // The sample panel's widest: 380, or the whole stage once the stored panel is wider than 440.
    static int panelMaximumWidth(double storedPanelWidth);
    static QString sampleLine(HUDPrefs::GlanceMode mode);
    static QString sizeName(HUDPrefs::Size size);
    // "<placement> · <size>".
    static QString caption(HUDPrefs::Placement placement, HUDPrefs::Size size);

    QLabel* sampleLabel() const { return sample_; }
    QLabel* captionLabel() const { return caption_; }
    QWidget* panel() const { return panel_; }

private:
    void refresh();

    HUDPrefs& preferences_;
    PanelLayoutPreferences& layout_;
    QWidget* panel_;
    QLabel* time_;
    QLabel* sample_;
    QLabel* caption_;
};

} // namespace pemmo
