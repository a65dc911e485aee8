#pragma once
// The building blocks of every settings page: a titled card, a collapsible details section, a
// labelled row, a title/value row, a labelled switch, a choice among a few values and a note.
// They keep no state of their own: a switch or a choice writes through its binding at once, and
// refresh() re-reads the binding after its owner published a change. Texts are shown as given
// (callers look them up first), always as plain text. Fonts and colours are taken from the view
// environment when a block is built; the settings view builds its pages again when the
// environment changes.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/AdaptiveColor.h"
#include "ui/Binding.h"
#include "ui/Tokens.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pemmo {

namespace SettingsColors {
// White in the light appearance; in the dark one the accent's hue at lightness 0.12.
AdaptiveColor cardSurface();
// The ink at 6 %: the track behind a choice's segments.
const AdaptiveColor& hairlineSoft();
// The settings window's background: the canvas tinted toward the accent.
AdaptiveColor windowBackground();
} // namespace SettingsColors

namespace SettingsText {
enum class Tone { primary, secondary };
// A wrapping plain-text label in the reading font of `context`'s environment.
QLabel* label(const QString& text, qreal size, FontWeight weight, Tone tone, QWidget* context = nullptr);
// A label's text colour.
void setColor(QWidget* widget, const QColor& color);
} // namespace SettingsText

// A titled group of rows: the title over a rounded box on the card surface. Its id (the scroll
// anchor the search aims at) is the title, or "" without one.
class SettingsCard final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCard(const std::optional<QString>& title, QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    QLabel* titleLabel() const { return title_; }
    QWidget* box() const { return box_; }
    void addWidget(QWidget* widget);
    void addLayout(QHBoxLayout* layout);

private:
    QString id_;
    QLabel* title_ = nullptr;
    QWidget* box_;
    QVBoxLayout* content_;
};

// A disclosure group, collapsed until the user opens it.
class SettingsDetails final : public QWidget {
    Q_OBJECT

public:
    SettingsDetails(const QString& title, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QAbstractButton* header() const { return header_; }
    QWidget* content() const { return content_; }

private:
    QAbstractButton* header_;
    QWidget* content_;
    bool expanded_ = false;
};

// A label with its control beside it, or under it when stacked.
class SettingsRow final : public QWidget {
    Q_OBJECT

public:
    SettingsRow(const QString& title, bool stacked, QWidget* control, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
};

// A read-only title and value, one accessible element.
class SettingsValueRow final : public QWidget {
    Q_OBJECT

public:
    SettingsValueRow(const QString& title, const QString& value, bool muted, QWidget* parent = nullptr);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

// The small switch of a settings toggle.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A labelled switch bound to a Bool.
class SettingsToggle final : public QWidget {
    Q_OBJECT

public:
    SettingsToggle(const QString& title, Binding<bool> isOn, QWidget* parent = nullptr);

    SettingsSwitch* control() const { return switch_; }
    bool isOn() const;
    // Re-reads the binding.
    void refresh();
    // For a title that names what may change (keys the desktop assigned).
    void setTitle(const QString& title);
    QString title() const;

private:
    Binding<bool> isOn_;
    QLabel* title_;
    SettingsSwitch* switch_;
};

// An explanatory or warning line, with an optional symbol, in the tint or the secondary colour.
class SettingsNote final : public QWidget {
    Q_OBJECT

public:
    SettingsNote(const QString& text, const std::optional<QString>& symbol = std::nullopt,
                 const std::optional<AdaptiveColor>& tint = std::nullopt, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    const std::optional<QString>& symbol() const { return symbol_; }
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
    std::optional<QString> symbol_;
};

// The option-independent part of a choice: segments when they fit the width the choice is given,
// else a pop-up menu with the same options and selection. Options are addressed by position.
class SettingsChoiceBase : public QWidget {
    Q_OBJECT

public:
    const QString& title() const { return title_; }
    bool showsTitle() const { return titleLabel_ != nullptr; }
    // Which form shows now.
    bool showsSegments() const;
    QComboBox* menu() const { return menu_; }
    int count() const { return int(segments_.size()); }
    QAbstractButton* segment(int index) const { return segments_.at(size_t(index)); }
    QStringList labels() const;
    // The selection's position among the options, or -1.
    virtual int selectedIndex() const = 0;
    // Re-reads the selection.
    void refresh();
    // The width the segments need (never compressed).
    int segmentsWidth() const;

protected:
    SettingsChoiceBase(const QString& title, bool showsTitle, QWidget* parent);
    void build(const QStringList& labels);
    virtual void choose(int index) = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateForm();

    QString title_;
    QLabel* titleLabel_ = nullptr;
    QWidget* track_ = nullptr;
    std::vector<QAbstractButton*> segments_;
    QComboBox* menu_ = nullptr;
};

template <typename Option>
class SettingsChoice final : public SettingsChoiceBase {
public:
    SettingsChoice(const QString& title, std::vector<Option> options, Binding<Option> selection, bool showsTitle,
                   const std::function<QString(const Option&)>& label, QWidget* parent = nullptr)
        : SettingsChoiceBase(title, showsTitle, parent), options_(std::move(options)), selection_(std::move(selection)) {
        QStringList texts;
        for (const Option& option : options_) texts << label(option);
        build(texts);
    }

    const std::vector<Option>& options() const { return options_; }
    int selectedIndex() const override {
        const Option current = selection_.get();
        const auto it = std::find(options_.begin(), options_.end(), current);
        return it == options_.end() ? -1 : int(it - options_.begin());
    }

protected:
    void choose(int index) override {
        if (index < 0 || index >= int(options_.size())) return;
        selection_.set(options_[size_t(index)]);
        refresh();
    }

private:
    std::vector<Option> options_;
    Binding<Option> selection_;
};

} // namespace pemmo
