#pragma once
// An optional decorative layer behind the menu-bar popover's content: in October five bats flit
// across it, in December snow falls; in other months, with the user's "pemmo.seasonal" switch off
// (the default) or under Reduce Motion it draws nothing. Every particle comes from a fixed hash of
// its index and its motion from the absolute time, so two layers show the same picture at the same
// instant however long either has lived. It redraws 20 times a second while shown, ignores the
// mouse and has no name for assistive technology.
#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/ViewEnvironment.h"

class QPainter;

namespace pemmo {

class FrameTicker;
class UserDefaults;

class SeasonalAtmosphere final : public QWidget {
    Q_OBJECT

public:
    enum class Scene { None, Bats, Snow };

    struct Flake {
        QPointF centre;
        qreal radius = 0;
        qreal opacity = 0;
    };
    struct Bat {
        QPointF position;
        qreal size = 0; // horizontal scale
        qreal wing = 0; // vertical squash of the wings, 0.35 … 1
    };

    // `count` flakes in the December scene (the popover passes 18); the switch is read from
    // `defaults`.
    explicit SeasonalAtmosphere(int count, UserDefaults& defaults, QWidget* parent = nullptr);

    // The wall clock the layer follows (FrameClock::date by default).
    void setDateSource(std::function<QDateTime()> source);

    // What to draw for the switch, Reduce Motion and `date`'s month in the local calendar.
    static Scene sceneFor(bool enabled, bool reduceMotion, const QDateTime& date);
    // fract(sin(12.9898 i + 78.233 k) × 43758.5453), in [0, 1).
    static double hash(int index, int slot);
    // x − trunc(x).
    static double wrap(double x);
    // The December scene at `seconds` since 2001-01-01 00:00 UTC, in index order.
    static std::vector<Flake> flakes(const QSizeF& size, double seconds, int count);
    // The October scene, always five bats, in index order.
    static std::vector<Bat> bats(const QSizeF& size, double seconds);
    static QColor flakeColor(Appearance appearance);
    static QColor batColor(Appearance appearance); // alpha 0.45
    // Paints `scene` into `size` at `seconds`.
    static void paint(QPainter& painter, const QSizeF& size, Scene scene, double seconds, int count, Appearance appearance);

    Scene scene() const { return scene_; }
    bool isTicking() const;
    // With a host, the scene is drawn by its parent inside a picture of the parent's own
    // (paintScene); the widget then keeps the clock and asks for frames (its repaints reach the
    // parent, under it), and paints nothing itself.
    void setDrawnByHost(bool drawnByHost);
    // Draws the scene now over this widget's rectangle with `painter`, whose origin is the
    // widget's top left (nothing without a scene).
    void paintScene(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    int count_;
    UserDefaults& defaults_;
    std::function<QDateTime()> dateSource_;
    Scene scene_ = Scene::None;
    FrameTicker* ticker_;
    bool drawnByHost_ = false;
};

} // namespace pemmo
