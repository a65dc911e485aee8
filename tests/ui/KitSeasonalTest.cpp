// The seasonal layer on a fixed date: which months draw what, the bats' and flakes' fixed
// properties, the same picture from layers built at different moments, and clicks passing through.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "ui/FrameClock.h"
#include "ui/SeasonalAtmosphere.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using Scene = SeasonalAtmosphere::Scene;

// Noon local time, so the month is the same in every time zone the tests run in.
QDateTime seasonalDay(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::LocalTime).toUTC();
}

QImage seasonalPicture(SeasonalAtmosphere& layer) {
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    layer.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class KitSeasonalTest : public ::testing::Test {
protected:
    void SetUp() override { defaults->set(QStringLiteral("pemmo.seasonal"), true); }
    void TearDown() override { FrameClock::releaseDate(); }
    std::unique_ptr<SeasonalAtmosphere> layer(int count = 18) {
        auto l = std::make_unique<SeasonalAtmosphere>(count, *defaults);
        ViewEnvironment::setFor(l.get(), &environment);
        l->resize(320, 240);
        return l;
    }
    test::TempDefaults defaults;
    ViewEnvironment environment;
};

TEST_F(KitSeasonalTest, MonthSwitchAndReduceMotionChooseTheScene) {
    struct Case {
        bool enabled, reduceMotion;
        QDateTime date;
        Scene scene;
    };
    const Case cases[] = {
        {true, false, seasonalDay(2026, 9, 30), Scene::None},  {true, false, seasonalDay(2026, 10, 1), Scene::Bats},
        {true, false, seasonalDay(2026, 10, 31), Scene::Bats}, {true, false, seasonalDay(2026, 11, 15), Scene::None},
        {true, false, seasonalDay(2026, 12, 1), Scene::Snow},  {true, false, seasonalDay(2027, 1, 1), Scene::None},
        {false, false, seasonalDay(2026, 12, 24), Scene::None}, {true, true, seasonalDay(2026, 12, 24), Scene::None},
        {true, true, seasonalDay(2026, 10, 24), Scene::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeasonalAtmosphere::sceneFor(c.enabled, c.reduceMotion, c.date), c.scene)
            << c.date.toString(Qt::ISODate).toStdString() << c.enabled << c.reduceMotion;
}

TEST_F(KitSeasonalTest, TheSwitchDefaultsOffAndIsReadFromTheDefaults) {
    FrameClock::fixDate(seasonalDay(2026, 12, 10));
    defaults->remove(QStringLiteral("pemmo.seasonal"));
    auto snow = layer();
    EXPECT_EQ(snow->scene(), Scene::None);
    defaults->set(QStringLiteral("pemmo.seasonal"), true);
    EXPECT_EQ(snow->scene(), Scene::Snow);
    snow->show();
    EXPECT_TRUE(snow->isTicking());
    environment.setReduceMotion(true);
    snow->hide();
    snow->show(); // shown again: rebuilt
    EXPECT_EQ(snow->scene(), Scene::None);
    EXPECT_FALSE(snow->isTicking());
    const QImage picture = seasonalPicture(*snow);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0);
}

TEST_F(KitSeasonalTest, FlakesAndBatsComeFromTheirIndex) {
    EXPECT_TRUE(SeasonalAtmosphere::flakes(QSizeF(320, 240), 1000, 0).empty());
    const auto flakes = SeasonalAtmosphere::flakes(QSizeF(320, 240), 8.1e8, 18);
    ASSERT_EQ(flakes.size(), 18u);
    for (int i = 0; i < 18; ++i) {
        const bool far = i % 3 == 0;
        if (far)
            EXPECT_LE(flakes[std::size_t(i)].radius, 0.45 * 2.6 + 1e-9) << i;
        else
            EXPECT_GE(flakes[std::size_t(i)].radius, 1.0) << i;
        EXPECT_LE(flakes[std::size_t(i)].opacity, far ? 0.45 * 0.8 : 0.8) << i;
        EXPECT_GE(flakes[std::size_t(i)].centre.y(), -6);
        EXPECT_LE(flakes[std::size_t(i)].centre.y(), 246);
    }
    for (int i = 0; i < 10; ++i) {
        const double h = SeasonalAtmosphere::hash(i, 1 + i % 7);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 1);
    }
    EXPECT_DOUBLE_EQ(SeasonalAtmosphere::wrap(2.25), 0.25);

    // Odd bats travel right to left, even ones left to right (away from the wrap-around).
    const QSizeF size(320, 240);
    const double t = 8.1e8;
    const auto now = SeasonalAtmosphere::bats(size, t);
    const auto later = SeasonalAtmosphere::bats(size, t + 0.5);
    ASSERT_EQ(now.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const double moved = later[i].position.x() - now[i].position.x();
        if (std::abs(moved) > 100) continue; // wrapped during the step
        EXPECT_EQ(moved < 0, i % 2 == 1) << i;
        EXPECT_GE(now[i].wing, 0.35);
        EXPECT_LE(now[i].wing, 1.0);
    }
}

TEST_F(KitSeasonalTest, LayersBuiltAtDifferentMomentsPaintTheSameInstant) {
    for (const QDateTime& day : {seasonalDay(2026, 12, 20), seasonalDay(2026, 10, 20)}) {
        FrameClock::fixDate(day);
        auto first = layer();
        FrameClock::fixDate(day.addSecs(3600));
        auto second = layer();
        first->show();
        second->show();
        const QImage a = seasonalPicture(*first);
        const QImage b = seasonalPicture(*second);
        EXPECT_EQ(a, b);
        bool drawn = false;
        for (int y = 0; y < a.height() && !drawn; ++y)
            for (int x = 0; x < a.width() && !drawn; ++x) drawn = qAlpha(a.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(KitSeasonalTest, ClicksReachTheWidgetBelow) {
    FrameClock::fixDate(seasonalDay(2026, 12, 20));
    QWidget window;
    window.resize(320, 240);
    auto* button = new QPushButton(QStringLiteral("Below"), &window);
    button->setGeometry(100, 100, 120, 40);
    auto* snow = new SeasonalAtmosphere(18, *defaults, &window);
    snow->setGeometry(window.rect());
    snow->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(window.childAt(160, 120) ? window.childAt(160, 120) : &window, Qt::LeftButton, {},
                      QPoint(60, 20));
    EXPECT_EQ(window.childAt(160, 120), button);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(snow->accessibleName().isEmpty());
}

} // namespace
} // namespace pemmo
