#include "assistant/views/OruPacer.h"

#include <QTextBoundaryFinder>
#include <cmath>

#include "ui/ViewEnvironment.h"

namespace pemmo {

OruPacer::OruPacer(QObject* parent) : QObject(parent) {
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &OruPacer::tick);
}

int OruPacer::stepSize(int backlog, bool streaming) {
    if (backlog <= 0) return 0;
    const double rate = streaming ? std::max(2.0 * backlog, 28.0) : std::max(backlog / 0.28, 320.0);
    const int step = int(std::round(rate / 30.0));
    return step <= 0 ? 1 : std::min(step, backlog);
}

void OruPacer::feed(int count, bool streaming, bool still) {
    count_ = count;
    streaming_ = streaming;
    if (still) {
        timer_.stop();
        if (running_) {
            running_ = false;
            Q_EMIT changed();
        }
        return;
    }
    if (!streaming || running_) return;
    running_ = true;
    if (timerEnabled_) timer_.start();
    Q_EMIT changed();
}

bool OruPacer::advance() {
    const int ceiling = streaming_ ? count_ : count_ + kInkRun;
    const int before = shown_;
    const bool wasRunning = running_;
    if (shown_ > ceiling) shown_ = ceiling;
    if (shown_ < count_) shown_ = std::min(shown_ + stepSize(count_ - shown_, streaming_), count_);
    else if (shown_ < ceiling) shown_ = std::min(shown_ + kInkStep, ceiling);
    bool goOn = true;
    if (!streaming_ && shown_ >= ceiling) {
        running_ = false;
        timer_.stop();
        goOn = false;
    }
    if (shown_ != before || running_ != wasRunning) Q_EMIT changed();
    return goOn;
}

void OruPacer::tick() {
    if (!advance()) timer_.stop();
}

OruPacedText::OruPacedText(qreal spacing, QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(int(std::round(spacing)));
    connect(&pacer_, &OruPacer::changed, this, &OruPacedText::evaluate);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        refeed();
        evaluate();
    });
}

int OruPacedText::characterCount(const QString& text) {
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

void OruPacedText::setContent(Content content) {
    content_ = std::move(content);
    evaluated_ = false;
    evaluate();
}

void OruPacedText::setText(const QString& text, bool streaming) {
    if (text != text_) {
        // Most updates append: keep the boundaries of the common prefix.
        qsizetype common = 0;
        const qsizetype limit = std::min(text.size(), text_.size());
        while (common < limit && text[common] == text_[common]) ++common;
        while (!boundaries_.empty() && boundaries_.back() > common) boundaries_.pop_back();
        // The last kept cluster may grow (a combining mark appended): recount from its start.
        if (!boundaries_.empty()) boundaries_.pop_back();
        const qsizetype from = boundaries_.empty() ? 0 : boundaries_.back();
        text_ = text;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
        finder.setPosition(from);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) boundaries_.push_back(at);
    }
    streaming_ = streaming;
    refeed();
    evaluate();
}

void OruPacedText::refeed() {
    const OruPacerFeed feed{int(boundaries_.size()), streaming_, ViewEnvironment::of(this).reduceMotion()};
    if (lastFeed_ == feed) return;
    lastFeed_ = feed;
    pacer_.feed(feed.count, feed.streaming, feed.still);
}

void OruPacedText::evaluate() {
    const int full = int(boundaries_.size());
    const bool still = ViewEnvironment::of(this).reduceMotion();
    const bool paced = !still && (streaming_ || pacer_.running());
    const int shown = pacer_.shown();
    QString visible;
    if (paced && shown < full) visible = text_.left(shown <= 0 ? 0 : boundaries_[size_t(shown - 1)]);
    else visible = text_;
    const std::optional<int> ink = paced ? std::optional<int>(std::max(0, shown - full)) : std::nullopt;
    const bool done = !(paced || streaming_);
    if (evaluated_ && visible == visible_ && ink == ink_ && done == done_) return;
    evaluated_ = true;
    visible_ = visible;
    ink_ = ink;
    done_ = done;
    if (content_) content_(visible_, ink_, done_);
}

} // namespace pemmo
