#include "GalleryHosts.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/SettingsWindow.h"
#include "app/StatusPopover.h"
#include "foundation/LanguageService.h"
#include "settings/SettingsView.h"
#include "ui/ClearScrollArea.h"
#include "ui/ThemeStore.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::gallery {

namespace {

// Keeps the popover at its content's height, up to what it opens at, after every relayout of the
// content: the rule the status item applies to the signed-out popover.
class PopoverNaturalHeight final : public QObject {
public:
    PopoverNaturalHeight(StatusPopover* popover, QWidget* content) : QObject(popover), popover_(popover), content_(content) {
        content->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        if (!popover_ || !content_) return;
        if (QLayout* layout = popover_->layout()) layout->activate();
        const int height = std::min(popoverContentHeight(), content_->sizeHint().height());
        const QRect geometry = popoverGeometry(std::nullopt, galleryScreenArea(), height);
        if (popover_->size() != geometry.size()) popover_->setFixedHeight(geometry.height());
    }

    QPointer<StatusPopover> popover_;
    QPointer<QWidget> content_;
};

// A window that paints the theme's window background behind its view.
class GalleryDialogWindow final : public QWidget {
public:
    explicit GalleryDialogWindow(QWidget* view) : QWidget(nullptr, Qt::Window) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Color::canvas().resolve(ViewEnvironment::of(this)));
    }
};

QScrollArea* galleryScroller(QWidget* view) {
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(view);
    clearBackground(*scroller);
    return scroller;
}

} // namespace

QRect galleryScreenArea() {
    return QRect(0, 27, 1440, 900 - 27);
}

int popoverContentHeight() {
    return popoverGeometry(std::nullopt, galleryScreenArea()).height();
}

GalleryHost popoverFrame(bool naturalHeight) {
    return [naturalHeight](QWidget* view) -> QWidget* {
        auto* popover = new StatusPopover;
        popover->setContent(view);
        if (naturalHeight) new PopoverNaturalHeight(popover, view);
        else popover->setFixedHeight(popoverGeometry(std::nullopt, galleryScreenArea(), popoverContentHeight()).height());
        return popover;
    };
}

GalleryHost popoverColumn(int height) {
    return [height](QWidget* view) -> QWidget* {
        QWidget* column = view;
        auto* popover = new StatusPopover;
        if (height > 0) {
            popover->setContent(galleryScroller(column));
            popover->setFixedHeight(std::min(height, popoverContentHeight()));
        } else {
            popover->setContent(column);
            new PopoverNaturalHeight(popover, column);
        }
        return popover;
    };
}

GalleryHost scrollArea(QSize viewport) {
    return [viewport](QWidget* view) -> QWidget* {
        auto* window = new GalleryDialogWindow(galleryScroller(view));
        window->setFixedSize(viewport);
        return window;
    };
}

GalleryHost dialogWindow(QSize size) {
    return [size](QWidget* view) -> QWidget* {
        auto* window = new GalleryDialogWindow(view);
        window->resize(size);
        return window;
    };
}

GalleryHost ownWindow() {
    return [](QWidget* window) { return window; };
}

QWidget* settingsWindow(SettingsContext context, UserDefaults& defaults, QObject* owner, int height,
                        std::function<void(SettingsView&)> adjust) {
    // The window's languages and theme live as long as it does.
    auto* services = new QObject;
    auto* languages = new LanguageService(nullptr, defaults);
    auto* theme = new ThemeStore(defaults);
    auto* window = new SettingsWindow(*languages, *theme, defaults, std::move(context));
    services->setParent(window);
    languages->setParent(services);
    theme->setParent(services);
    if (owner) owner->setParent(window);
    // Taller than its first size only as far as the screen allows.
    if (height > 0) window->resize(SettingsWindow::kInitialSize.width(), std::min(height, galleryScreenArea().height()));
    if (adjust && window->content()) adjust(*window->content());
    return window;
}

} // namespace pemmo::gallery
