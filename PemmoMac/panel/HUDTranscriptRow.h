#pragma once
// The pieces of the transcript list: one row per line, and the content widget that stacks the rows.
// A row lays out its own children and caches its height for a width, so a changed line measures
// only itself; the content places the rows from those heights with the space each row asks above.
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

#include "panelmodel/HUDTranscriptLine.h"

class QLabel;

namespace pemmo {

class HUDTranscriptView;
class AnimatedValue;
class LiveCaret;
class PemmoButton;
class TranscriptText;

class TranscriptRow final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        HUDTranscriptLine line;
        bool continues = false; // folds under the line shown before it: no header row
        QColor color;           // the voice colour
        int textSize = 14;
        double panelOpacity = 1;
        bool voiceMenu = false; // the speaker names or assigns the voice
        bool openAt = false;    // the time opens the saved recording
        bool copied = false;
        bool highlighted = false;
        int inkLook = 0; // ViewEnvironment::inkLook() the inks are resolved for
        bool operator==(const Look&) const = default;
    };

    explicit TranscriptRow(HUDTranscriptView& view);

    // Applies a look; only what differs is touched, and the height is measured again only when
    // the text, the header or the size changed.
    void setLook(const Look& look);
    const Look& look() const { return look_; }
    const HUDTranscriptLine& line() const { return look_.line; }
    int heightFor(int width) const;
    // What a screen reader reads for a line: its speaker, time and words.
    static QString spokenText(const HUDTranscriptLine& line);

    // What the row shows now (checks).
    bool showsHeader() const;
    bool showsCaret() const;
    bool showsSpeaking() const;
    bool showsCopiedBadge() const;
    // Whether the badge is drawn at all (also while it fades out), and how strongly.
    bool badgeOnScreen() const;
    qreal badgeOpacity() const;
    QString timeText() const;
    QString speakerText() const;
    PemmoButton* speakerButton() const { return speakerButton_; }
    PemmoButton* timeButton() const { return timeButton_; }
    // The row's backing strength for a panel opacity (0 at full opacity or with Reduce Transparency).
    double backingStrength() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildHeader();
    void place();

    HUDTranscriptView& view_;
    Look look_;
    bool fresh_ = true;
    QWidget* header_ = nullptr;
    QLabel* speakerLabel_ = nullptr;
    PemmoButton* speakerButton_ = nullptr;
    QLabel* speakerButtonText_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    PemmoButton* timeButton_ = nullptr;
    QLabel* timeButtonText_ = nullptr;
    QLabel* speaking_ = nullptr;
    TranscriptText* text_ = nullptr;
    LiveCaret* caret_ = nullptr;
    QWidget* badge_ = nullptr;
    AnimatedValue* ring_ = nullptr; // the highlight ring's strength, 0 to 1
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

// The scrolled content: an optional note at the top, the rows, and a 1-point anchor at the end.
class TranscriptListContent final : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptListContent(QWidget* parent = nullptr);

    void setNote(QLabel* note) { note_ = note; }
    // The rows in order with the space above each.
    void setRows(const QList<TranscriptRow*>& rows, const QList<int>& spacing);
    // Lays the rows out at `width` and takes the height they need.
    void relayout(int width);
    int contentHeight() const { return height_; }

private:
    QLabel* note_ = nullptr;
    QList<TranscriptRow*> rows_;
    QList<int> spacing_;
    int height_ = 0;
};

} // namespace pemmo
