#pragma once
// The fixed pieces around the workspace sidebar's list: the brand header and the search field at
// the top; "Return to Meet" (only while a Meet call runs) and the account menu at the bottom. They
// read the window's navigation model and act only through its hooks; an unset hook leaves its
// control shown but inert.
#include <QAbstractButton>
#include <QWidget>

class QMenu;

namespace pemmo {

class WorkspaceNavigation;

// The product mark at 20 and "Pemmo" at 17, semibold.
class SidebarBrandHeader final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarBrandHeader(QWidget* parent = nullptr);
};

// A button that looks like a search field: opens the command bar (the `command` hook). The
// assistant shortcut's label is read from the stored choice each time it is drawn.
class SidebarSearchField final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarSearchField(WorkspaceNavigation& navigation, QWidget* parent = nullptr);

    bool hovering() const { return hovering_; }
    // The label drawn at the trailing end now.
    QString shortcutLabel() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal verticalPadding() const;

    WorkspaceNavigation& navigation_;
    bool hovering_ = false;
};

// "Return to Meet": the `returnToMeet` hook, else opens "/chat" in this window.
class ReturnToMeetButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ReturnToMeetButton(WorkspaceNavigation& navigation, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceNavigation& navigation_;
};

// The account label (workspace name, else "Workspace"; the account e-mail below) opening a menu:
// the account as a plain line, a divider, "Settings for this computer…", "Account & workspace…" and
// "Open this page in a new window".
class SidebarAccountMenu final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarAccountMenu(WorkspaceNavigation& navigation, QWidget* parent = nullptr);

    QString workspaceLine() const;
    // The menu's items, in order (the caller owns the menu).
    QMenu* buildMenu(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal verticalPadding() const;
    QRectF workspaceRect(qreal width) const;

    WorkspaceNavigation& navigation_;
};

} // namespace pemmo
