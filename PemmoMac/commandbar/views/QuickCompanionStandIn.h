#pragma once
// The bar's content until its own views arrive: the composer bound to the companion's question
// over the titles of the palette's rows, the highlighted one marked, on a plate. Every change
// of the line goes to the palette; a focus request of the shared UI state focuses the composer.
// It reports its height whenever its rows change.
//
// Main thread only; the companion, the palette and the UI state outlive it.
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace pemmo {

class CommandPalette;
class ComposerField;
class QuickCompanionUI;
class WorkspaceCompanion;

class QuickCompanionStandIn final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMostRows = 8;

    QuickCompanionStandIn(WorkspaceCompanion& companion, CommandPalette& palette, QuickCompanionUI& ui,
                          QWidget* parent = nullptr);
    ~QuickCompanionStandIn() override;

    std::function<void(qreal height)> onHeight;
    std::function<void()> onSubmit;

    ComposerField* composer() const { return composer_; }
    // The row titles shown, the highlighted one first marked with "›".
    QStringList shownRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void companionChanged();
    void paletteChanged();
    void uiChanged();
    void reportHeight();

    WorkspaceCompanion& companion_;
    CommandPalette& palette_;
    QuickCompanionUI& ui_;
    ComposerField* composer_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QList<QLabel*> rowLabels_;
    int focusSeen_ = 0;
};

} // namespace pemmo
