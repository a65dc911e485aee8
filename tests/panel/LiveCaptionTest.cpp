// The live caption: which line it shows, the speaker's short name, the ticker's push, and the
// strip built offscreen with its settings, caret, pause and accessible value.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "bench/support/PaintCounter.h"
#include "foundation/L10n.h"
#include "panel/LiveCaptionLane.h"
#include "panel/LiveCaret.h"
#include "panel/TailTicker.h"
#include "ui/FrameBeat.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

Utterance said(const QString& id, const QString& text, qint64 start, bool partial = false,
               const QString& source = QStringLiteral("meeting"), const QString& speaker = QStringLiteral("spk_1")) {
    return Utterance(id, speaker, text, start, start + 500, source, partial);
}

TEST(LiveCaptionRecord, TheNewestPartialOrTheLastFinishedLine) {
    L10n::setLanguage(QStringLiteral("en"));
    const QList<Utterance> five{said("u1", "one", 100), said("u2", "two", 200), said("u3", "three", 300),
                                said("u4", "four", 400), said("u5", "five", 500)};
    const QMap<QString, QString> translations{{"u5", "cinq"}, {"u1", "un"}};

    EXPECT_FALSE(LiveCaption::latest({}, {}, {}, {}).has_value());

    const auto last = LiveCaption::latest(five, {}, {}, translations);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, QStringLiteral("five"));
    EXPECT_FALSE(last->isPartial);
    EXPECT_EQ(last->translation, QStringLiteral("cinq"));

    // A partial line, even an earlier one, wins over finished lines and has no translation.
    const QMap<QString, Utterance> partials{{"meeting", said("p1", "still talk", 450, true)}};
    const auto partial = LiveCaption::latest(five, partials, {{"spk_1", "Dana Buyer"}}, {{"p1", "x"}});
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->text, QStringLiteral("still talk"));
    EXPECT_TRUE(partial->isPartial);
    EXPECT_FALSE(partial->translation.has_value());
    EXPECT_EQ(partial->speaker, QStringLiteral("Dana Buyer"));
    EXPECT_EQ(partial->speakerKey, QStringLiteral("spk_1"));

    // Only the last four are read: the first line's translation never shows.
    const auto early = LiveCaption::latest(five.mid(0, 1), {}, {}, translations);
    EXPECT_EQ(early->translation, QStringLiteral("un"));
    const auto mic = LiveCaption::latest({said("m1", "hello", 10, false, QStringLiteral("mic"), QString())}, {}, {}, {});
    ASSERT_TRUE(mic);
    EXPECT_TRUE(mic->isMic);
}

TEST(LiveCaptionLaneRules, ShortNames) {
    const std::vector<std::pair<QString, QString>> cases{
        {"  Dana  ", "Dana"},
        {"Sixteen Chars Ok", "Sixteen Chars Ok"},             // exactly 16
        {"Alexandria Worthington", "Alexandria W."},          // 23 → 13
        {"Bartholomewsonia", "Bartholomewsonia"},             // one word of 16
        {"Bartholomewsonias tail", "Bartholomewsoni…"},       // first word of 17
        {"Maximilianussss Jones", "Maximilianussss…"},        // short form would be 18
        {"Abcdefghijklmnopqrst", "Abcdefghijklmno…"},         // single word of 20
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LiveCaptionLane::shortName(name), shown);
        EXPECT_LE(LiveCaptionLane::shortName(name).size(), 16);
    }
}

TEST(LiveCaptionLaneRules, TheTickerPushesOnlyALineThatDoesNotFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width;
        double row;
        double shift;
        bool fades;
    };
    const std::vector<Case> cases{
        {200, 150, 0, false},   {200, 200, 0, false}, {200, 200.4, -0.4, false}, {200, 210, -10, true},
        {0, 300, 0, false},     {-5, 300, 0, false},  {nan, 300, 0, false},      {inf, 300, 0, false},
        {200, inf, 0, false},   {200, nan, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.row);
        const double shift = TailTicker::shift(c.width, c.row);
        EXPECT_NEAR(shift, c.shift, 1e-9);
        EXPECT_EQ(TailTicker::overflows(shift), c.fades);
    }
    EXPECT_DOUBLE_EQ(LiveCaptionLane::breathingOpacity(0), 1.0);
    EXPECT_NEAR(LiveCaptionLane::breathingOpacity(1.1), 0.55, 1e-9);
}

// The ticker shapes a line once and draws its glyphs at each step of the push: what it draws is,
// pixel for pixel, what drawing the text at that offset draws, for left-to-right and right-to-left
// words, at whole and quarter pixels, at one and two device pixels a logical one.
TEST(LiveCaptionLaneRules, TheShapedLineDrawsWhatTheTextDraws) {
    const QList<QString> lines{QStringLiteral("Line 12 of the conversation about the renewal"),
                               QStringLiteral("Müller: naïve pricing — 40 % off, fi ff"),
                               QStringLiteral("שלום, what about the 14th?"), QStringLiteral("مرحبا بالجميع")};
    for (const QFont& font : {Font::brand(13, FontWeight::Regular), Font::brand(11.18, FontWeight::Regular)})
        for (const QString& text : lines)
            for (const qreal shift : {0.0, -0.25, -13.5, -40.75})
                for (const qreal ratio : {1.0, 2.0}) {
                    SCOPED_TRACE(testing::Message() << text.toStdString() << " at " << shift << " x" << ratio);
                    const auto render = [&](bool shaped) {
                        QImage image(QSize(360, 24) * ratio, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::transparent);
                        QPainter p(&image);
                        p.setRenderHint(QPainter::TextAntialiasing);
                        p.setFont(font);
                        p.setPen(QColor(20, 30, 40));
                        const qreal baseline = 17;
                        if (!shaped) {
                            p.drawText(QPointF(shift, baseline), text);
                        } else {
                            qreal ascent = 0;
                            for (const QGlyphRun& run : TailTicker::shape(text, font, &ascent))
                                p.drawGlyphRun(QPointF(shift, baseline - ascent), run);
                        }
                        return image;
                    };
                    const QImage drawn = render(false);
                    EXPECT_FALSE(drawn.isNull());
                    EXPECT_TRUE(render(true) == drawn);
                    qreal ascent = 0;
                    qreal advance = 0;
                    TailTicker::shape(text, font, &ascent, &advance);
                    EXPECT_DOUBLE_EQ(advance, QFontMetricsF(font).horizontalAdvance(text));
                }
}

// The push steps only where the drawn line moves by a quarter pixel or more, never closer than
// kStepMs, and lands at the end of its 0.38 s (or the step after).
TEST(LiveCaptionLaneRules, ThePushStepsOnlyWhereTheLineMovesVisibly) {
    struct Case {
        double distance;
        int atMost;
        int atLeast;
    };
    for (const Case& c : std::vector<Case>{{0.1, 1, 1}, {-0.1, 1, 1}, {0.6, 3, 2}, {-1, 4, 3}, {3, 8, 5},
                                           {-200, 380 / TailTicker::kStepMs + 1, 380 / TailTicker::kStepMs}}) {
        SCOPED_TRACE(c.distance);
        const QList<int> times = TailTicker::stepTimes(c.distance, 380, 0.25);
        ASSERT_FALSE(times.isEmpty());
        EXPECT_GE(times.back(), 380);
        EXPECT_LT(times.back(), 380 + TailTicker::kStepMs);
        EXPECT_LE(times.size(), c.atMost);
        EXPECT_GE(times.size(), c.atLeast);
        for (qsizetype i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], TailTicker::kStepMs);
        // Each step but the last moves a quarter pixel at least (ease-out: 1 − (1 − t)³).
        const auto at = [&](int ms) { return c.distance * (1 - std::pow(1 - ms / 380.0, 3)); };
        double drawn = 0;
        for (qsizetype i = 0; i + 1 < times.size(); ++i) {
            EXPECT_GE(std::abs(at(times[i]) - drawn), 0.25 - 1e-9) << times[i];
            drawn = at(times[i]);
        }
    }
    EXPECT_NEAR(LiveCaptionLane::breathingOpacity(2.2), 1.0, 1e-9);
}

class LiveCaptionStrip : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(QStringLiteral("en"));
        environment.setReduceMotion(false);
        host.resize(420, 40);
        ViewEnvironment::setFor(&host, &environment);
        lane = new LiveCaptionLane([this] { opened += 1; }, *defaults, &host);
        lane->resize(420, 40);
        host.show();
    }
    void TearDown() override { ViewEnvironment::setFor(&host, nullptr); }

    LiveCaptionLane::Inputs captionOf(const QString& text, bool partial = false,
                                      std::optional<QString> translation = std::nullopt) {
        LiveCaptionLane::Inputs inputs;
        inputs.caption = LiveCaption{QStringLiteral("Dana Buyer"), QStringLiteral("spk_1"), false, text, partial,
                                     std::move(translation)};
        inputs.status = QStringLiteral("Recording · Zoom");
        inputs.tint = QColor(0x22, 0x88, 0xEE);
        return inputs;
    }

    TempDefaults defaults;
    ViewEnvironment environment;
    QWidget host;
    LiveCaptionLane* lane = nullptr;
    int opened = 0;
};

TEST_F(LiveCaptionStrip, WhatItShowsFollowsCaptionPauseAndSetting) {
    // Nothing yet: the breathing placeholder; the accessible value is the status, not the placeholder.
    LiveCaptionLane::Inputs empty;
    empty.status = QStringLiteral("Recording · Zoom");
    lane->setInputs(empty);
    EXPECT_EQ(lane->shows(), LiveCaptionLane::Shows::placeholder);
    EXPECT_TRUE(lane->placeholder()->isVisible());
    EXPECT_TRUE(lane->isBreathing());
    EXPECT_EQ(lane->accessibleValue(), QStringLiteral("Recording · Zoom"));
    EXPECT_EQ(lane->accessibleName(), QStringLiteral("Live caption"));
    EXPECT_EQ(lane->toolTip(), QStringLiteral("Open the live transcript"));

    // A translated finished line under each setting.
    struct Case {
        const char* setting;
        bool source;
        bool translation;
        bool single;
    };
    for (const Case& c : {Case{"both", true, true, false}, Case{"translated", false, true, false},
                          Case{"source", false, false, true}, Case{"sideways", true, true, false}}) {
        SCOPED_TRACE(c.setting);
        defaults->set(QString::fromLatin1(LiveCaptionLane::kDisplayKey), QString::fromLatin1(c.setting));
        lane->setInputs(captionOf(QStringLiteral("Forty seats"), false, QStringLiteral("Quarante places")));
        EXPECT_TRUE(lane->speakerTag()->isVisible());
        EXPECT_EQ(lane->sourceTicker()->isVisible(), c.source);
        EXPECT_EQ(lane->translationTicker()->isVisible(), c.translation);
        EXPECT_EQ(lane->ticker()->isVisible(), c.single);
        if (c.single) { EXPECT_EQ(lane->ticker()->text(), QStringLiteral("Forty seats")); }
        // The value names the translation whatever the setting.
        EXPECT_EQ(lane->accessibleValue(), QStringLiteral("Dana Buyer: Quarante places"));
    }
    // A setting changed elsewhere (the settings window) applies at once, without a paint.
    defaults->set(QString::fromLatin1(LiveCaptionLane::kDisplayKey), QStringLiteral("translated"));
    EXPECT_FALSE(lane->sourceTicker()->isVisible());
    defaults->set(QString::fromLatin1(LiveCaptionLane::kDisplayKey), QStringLiteral("source"));
    EXPECT_TRUE(lane->ticker()->isVisible());

    // An empty translation, or a partial line, shows the line itself.
    lane->setInputs(captionOf(QStringLiteral("words"), false, QString()));
    EXPECT_EQ(lane->shows(), LiveCaptionLane::Shows::caption);
    EXPECT_EQ(lane->accessibleValue(), QStringLiteral("Dana Buyer: words"));
}

TEST_F(LiveCaptionStrip, APartialLineHasACaretAndBrightensUnderThePointer) {
    lane->setInputs(captionOf(QStringLiteral("we would need"), true, QStringLiteral("ignored")));
    EXPECT_EQ(lane->shows(), LiveCaptionLane::Shows::caption);
    ASSERT_TRUE(lane->ticker()->hasCaret());
    EXPECT_TRUE(lane->ticker()->caret()->isVisible());
    EXPECT_EQ(lane->ticker()->caret()->tint(), QColor(0x22, 0x88, 0xEE));
    EXPECT_TRUE(lane->ticker()->caret()->isBlinking());
    {
        // Lit, dim half-way through its 1.1 s loop, lit again; stepped on the frame beat, not on
        // the animation driver's screen-rate frames.
        LiveCaret* caret = lane->ticker()->caret();
        auto* blink = caret->findChild<BeatTimer*>();
        ASSERT_TRUE(blink);
        EXPECT_TRUE(blink->isRepeating());
        for (const auto& [ms, opacity] : {std::pair(0, LiveCaret::kLitOpacity), std::pair(550, LiveCaret::kDimOpacity),
                                          std::pair(1099, LiveCaret::kLitOpacity), std::pair(1650, LiveCaret::kDimOpacity)})
            EXPECT_NEAR(LiveCaret::blinkOpacity(ms), opacity, 0.01) << ms;
    }
    const QColor away = lane->ticker()->color();
    QTest::mouseMove(lane, QPoint(50, 20));
    QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
    QApplication::sendEvent(lane, &enter);
    ASSERT_TRUE(lane->isHovered());
    EXPECT_GT(lane->ticker()->color().alphaF(), away.alphaF());
    {
        // Its first beat dims it from lit.
        LiveCaret* caret = lane->ticker()->caret();
        QSignalSpy stepped(caret->findChild<BeatTimer*>(), &BeatTimer::timeout);
        ASSERT_TRUE(stepped.wait(60000));
        EXPECT_LT(caret->opacity(), LiveCaret::kLitOpacity);
    }

    // A finished line: no caret. Reduce Motion: the caret stays lit and nothing breathes.
    lane->setInputs(captionOf(QStringLiteral("done")));
    EXPECT_FALSE(lane->ticker()->hasCaret());
    environment.setReduceMotion(true);
    lane->setInputs(captionOf(QStringLiteral("again"), true));
    EXPECT_FALSE(lane->ticker()->caret()->isBlinking());
    EXPECT_DOUBLE_EQ(lane->ticker()->caret()->opacity(), LiveCaret::kLitOpacity);
    lane->setInputs({});
    EXPECT_FALSE(lane->isBreathing());

    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, 1);
}

// Each blink step of the caret repaints its few pixels only, and the line under it is copied
// from what was drawn, not drawn again.
TEST_F(LiveCaptionStrip, ACaretBlinkRepaintsOnlyItsOwnPixels) {
    lane->setInputs(captionOf(QStringLiteral("we would need"), true));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60000));
    TailTicker* ticker = lane->ticker();
    LiveCaret* caret = ticker->caret();
    auto* blink = caret->findChild<BeatTimer*>();
    ASSERT_TRUE(blink);
    blink->stop();
    ticker->repaint();
    const int renders = ticker->lineRenders();
    const int backdrops = ticker->backdropRenders();
    bench::PaintCounter paints(&host, {caret});
    for (int i = 0; i < 3; ++i) caret->repaint();
    EXPECT_GT(paints.expectedPaints, 0);
    EXPECT_EQ(paints.otherPaints, 0);
    EXPECT_EQ(ticker->lineRenders(), renders);
    EXPECT_EQ(ticker->backdropRenders(), backdrops);

    // New words draw the line again.
    lane->setInputs(captionOf(QStringLiteral("we would need forty"), true));
    ticker->repaint();
    EXPECT_GT(ticker->lineRenders(), renders);
}

// The capsule hands its inputs on at every clock tick: the caption it already shows is neither
// laid out nor painted again; new words are.
TEST_F(LiveCaptionStrip, TheInputsItShowsAlreadyPaintNothing) {
    lane->setInputs(captionOf(QStringLiteral("Forty seats")));
    ASSERT_TRUE(flushPosted());
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    bench::PaintCounter paints(&host);
    lane->setInputs(captionOf(QStringLiteral("Forty seats")));
    ASSERT_TRUE(flushPosted());
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    EXPECT_EQ(paints.otherPaints, 0);
    lane->setInputs(captionOf(QStringLiteral("Forty seats, maybe fifty")));
    ASSERT_TRUE(flushPosted());
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    EXPECT_EQ(lane->ticker()->text(), QStringLiteral("Forty seats, maybe fifty"));
    EXPECT_GT(paints.otherPaints, 0);
}

// A new line a little longer than the last moves the push by less than a pixel: the ticker wakes
// only for the few steps that move the words, and lands on the new push.
TEST_F(LiveCaptionStrip, ANewLineOfNearlyTheSameWidthStepsOnlyWhereItMoves) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60000));
    // The pointer is elsewhere (its arrival would brighten the strip in paints of its own).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lane, &leave);
    TailTicker* ticker = lane->ticker();
    const QString start = QString(QStringLiteral("a rather long sentence about the renewal ")).repeated(4);
    // Of the lines ending in one letter or sign, the two closest in width (but not equal).
    lane->setInputs(captionOf(start + u'a'));
    const QFontMetricsF metrics(ticker->font());
    std::pair<QString, QString> pair;
    double closest = 1e9;
    for (char16_t a = u'!'; a <= u'~'; ++a)
        for (char16_t b = a + 1; b <= u'~'; ++b) {
            const double d = std::abs(metrics.horizontalAdvance(QChar(a)) - metrics.horizontalAdvance(QChar(b)));
            if (d > 0.3 && d < closest) {
                closest = d;
                pair = {QString(QChar(a)), QString(QChar(b))};
            }
        }
    ASSERT_LT(closest, 1e9);
    lane->setInputs(captionOf(start + pair.first));
    ASSERT_TRUE(waitUntil([&] { return !ticker->isMoving(); }));
    ASSERT_TRUE(flushPosted());
    QCoreApplication::processEvents();
    ASSERT_TRUE(TailTicker::overflows(ticker->targetShift()));

    auto* stepper = ticker->findChild<BeatTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(stepper);
    QSignalSpy steps(stepper, &BeatTimer::timeout);
    lane->setInputs(captionOf(start + pair.second));
    const double distance = ticker->targetShift() - ticker->shownShift();
    ASSERT_GT(std::abs(distance), 0.25);
    ASSERT_LT(std::abs(distance), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !ticker->isMoving(); }));
    ASSERT_TRUE(flushPosted());
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(ticker->shownShift(), ticker->targetShift());
    // The planned steps wake it (fewer when the machine is late), where a step every kStepMs
    // would have taken ten.
    EXPECT_GE(steps.count(), 1);
    EXPECT_LE(steps.count(), TailTicker::stepTimes(distance, 380, 0.25 / ticker->devicePixelRatioF()).size());
    EXPECT_LE(steps.count(), 4);
}

TEST_F(LiveCaptionStrip, PausedShowsTheStatusAndTheLastWordsDimmed) {
    LiveCaptionLane::Inputs paused = captionOf(QStringLiteral("last words"), true);
    paused.paused = true;
    paused.status = QStringLiteral("Audio and screen paused");
    lane->setInputs(paused);
    EXPECT_TRUE(lane->statusLabel()->isVisible());
    EXPECT_EQ(lane->statusLabel()->text(), QStringLiteral("Audio and screen paused"));
    EXPECT_FALSE(lane->speakerTag()->isVisible());
    EXPECT_TRUE(lane->ticker()->isVisible());
    EXPECT_EQ(lane->ticker()->text(), QStringLiteral("last words"));
    EXPECT_FALSE(lane->ticker()->hasCaret());
    EXPECT_LT(lane->ticker()->color().alphaF(), 0.9);
    EXPECT_EQ(lane->accessibleValue(), QStringLiteral("Audio and screen paused"));

    paused.caption.reset();
    lane->setInputs(paused);
    EXPECT_TRUE(lane->statusLabel()->isVisible());
    EXPECT_FALSE(lane->ticker()->isVisible());
    EXPECT_FALSE(lane->isBreathing());
}

TEST_F(LiveCaptionStrip, ALongLineKeepsItsEndInView) {
    environment.setReduceMotion(true);
    lane->setInputs(captionOf(QString(QStringLiteral("a rather long sentence ")).repeated(8)));
    QApplication::processEvents();
    TailTicker* ticker = lane->ticker();
    ASSERT_GT(ticker->width(), 0);
    EXPECT_LT(ticker->shownShift(), -0.5);
    EXPECT_NEAR(ticker->shownShift(), ticker->width() - ticker->rowWidth(), 1e-6);
    EXPECT_DOUBLE_EQ(ticker->shownFade(), TailTicker::kFadeWidth);
    lane->setInputs(captionOf(QStringLiteral("short")));
    EXPECT_DOUBLE_EQ(ticker->shownShift(), 0);
    EXPECT_DOUBLE_EQ(ticker->shownFade(), 0);
}

} // namespace
} // namespace pemmo::test
