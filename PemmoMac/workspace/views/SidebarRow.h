#pragma once
// The workspace sidebar's two kinds of row. Both are plain buttons that hold no model state
// beyond hover: the sidebar hands them their data and the closures to run (an unset closure does
// nothing). Each has a context menu to open its page here or in a new window and, when the page
// has a shareable link, to copy it or open it in the browser.
//
// SidebarRow: one fixed place of the workspace (Today, Messages…), with its symbol or the
// assistant's orb, highlighted while hovered and while it stands for the current page.
#include <QAbstractButton>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "ui/Theme.h"

class QMenu;

namespace pemmo {

class OruOrbView;

// Replaces the whole clipboard with the link's text.
void copyLink(const QUrl& url);

class SidebarRow final : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(const QString& title, const QString& symbol, bool orb, bool selected, const ThemePalette& palette,
               std::optional<QUrl> link, std::function<void()> onNewWindow, std::function<void()> action,
               QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setPalette(const ThemePalette& palette);
    void setLink(std::optional<QUrl> link);

    bool isSelected() const { return selected_; }
    bool hovering() const { return hovering_; }
    bool showsOrb() const { return orbView_ != nullptr; }
    const std::optional<QUrl>& link() const { return link_; }
    // 0.1 selected, 0.055 hovered, else 0: the highlight's ink opacity.
    qreal highlightOpacity() const;

    // The context menu's items, in order (the caller owns the menu).
    QMenu* buildContextMenu(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void nextCheckState() override {}

private:
    QFont titleFont() const;
    qreal verticalPadding() const;
    QRectF titleRect(qreal width) const;

    QString title_;
    QString symbol_;
    bool selected_;
    ThemePalette palette_;
    std::optional<QUrl> link_;
    std::function<void()> onNewWindow_;
    std::function<void()> action_;
    bool hovering_ = false;
    OruOrbView* orbView_ = nullptr;
};

} // namespace pemmo
