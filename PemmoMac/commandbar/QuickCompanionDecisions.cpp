// The controller's decisions: pure functions of their arguments (frames, sizes, keys, Escape's
// layers, pastes and the selection's length), kept apart from the window handling so they read
// and test as tables.
#include "commandbar/QuickCompanion.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "ui/PanelLayout.h"

namespace pemmo {

QString QuickCompanion::pointToString(const QPointF& point) {
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

std::optional<QPointF> QuickCompanion::pointFromString(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QPointF point(match.captured(1).toDouble(), match.captured(2).toDouble());
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) return std::nullopt;
    return point;
}

QRectF QuickCompanion::restoredFrame(const std::optional<QString>& saved, const QRectF& visible, qreal width,
                                     qreal height) {
    std::optional<QPointF> point = saved ? pointFromString(*saved) : std::nullopt;
    const qreal t = kSavedPositionTolerance;
    if (point && !(visible.adjusted(-t, -t, t, t).contains(*point) &&
                   visible.contains(*point + QPointF(kSavedPositionProbe, 0))))
        point.reset();
    const QPointF origin =
        point.value_or(QPointF(visible.center().x() - width / 2, visible.top() + kDefaultTopFraction * visible.height()));
    return PanelLayout::clampFrame(QRectF(origin, QSizeF(width, height)), visible, kFloatingClampMargin);
}

QRectF QuickCompanion::dockedFrame(const QRectF& housing, const QRectF& visible, qreal width, qreal height) {
    const qreal top = std::max(housing.bottom(), visible.top());
    return PanelLayout::clampFrame(QRectF(housing.center().x() - width / 2, top, width, height), visible, 0);
}

QRectF QuickCompanion::floatingFrame(const QRectF& current, const QRectF& visible, qreal width, qreal height) {
    return PanelLayout::clampFrame(QRectF(current.topLeft(), QSizeF(width, height)), visible, kFloatingClampMargin);
}

QuickCompanion::Sizes QuickCompanion::sizesFor(const QRectF& visible, qreal chromeHeight, const QSizeF& chosen) {
    Sizes sizes;
    sizes.width = std::min(visible.width() - kScreenMargin, chosen.width());
    sizes.paneLimit = std::max(visible.height() - chromeHeight - kChromeAllowance, kMinimumPaneLimit);
    sizes.readingHeight = std::min(sizes.paneLimit, chosen.height());
    return sizes;
}

QSizeF QuickCompanion::resizedSize(const QSizeF& start, const QSizeF& delta, qreal maxWidth, qreal paneLimit) {
    return {std::min(maxWidth, start.width() + delta.width()), std::min(paneLimit, start.height() + delta.height())};
}

QuickCompanion::EscapeStep QuickCompanion::escapeStep(const EscapeLayers& layers) {
    if (!layers.signedIn || layers.pulse) return EscapeStep::dismiss;
    if (layers.confirm) return EscapeStep::clearConfirm;
    if (layers.chatBusy) return EscapeStep::stopAnswer;
    if (layers.dictating) return EscapeStep::cancelDictation;
    if (layers.history) return EscapeStep::closeHistory;
    if (layers.pane) return EscapeStep::closePane;
    if (layers.question) return EscapeStep::clearQuestion;
    return EscapeStep::dismissLast;
}

QuickCompanion::KeyAction QuickCompanion::keyAction(const KeyState& s, int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool ctrlOnly = modifiers == Qt::ControlModifier;
    const bool open = !s.dismissing && !s.pulse && s.signedIn;
    if (ctrlOnly && key == Qt::Key_Period && open && s.chatBusy) return KeyAction::stopAnswer;
    if (ctrlOnly && key == Qt::Key_N && open && !s.student)
        return s.chatBusy ? KeyAction::ignoreBusy : KeyAction::newConversation;
    if (ctrlOnly && key == Qt::Key_V && !s.dismissing && !s.pulse && !s.history && !s.pane && s.textFocus &&
        !s.student && !s.chatJob)
        return KeyAction::paste;
    const bool rows = !s.dismissing && !s.pulse && !s.pane && !s.history && s.rowCount > 0 && !s.attachments &&
                      s.dictationIdle && s.textFocus;
    if (!rows) return KeyAction::pass;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) return KeyAction::pass;
        if (s.highlighted < 0 || s.highlighted >= s.rowCount || !s.highlightedKind) return KeyAction::pass;
        if (*s.highlightedKind == PaletteRow::Kind::Ask || *s.highlightedKind == PaletteRow::Kind::Hint)
            return KeyAction::pass;
        return s.highlightedFills ? KeyAction::fillRow : KeyAction::runRow;
    }
    if (s.multilineQuestion) return KeyAction::pass;
    if (key == Qt::Key_Down) return KeyAction::down;
    if (key == Qt::Key_Up) return KeyAction::up;
    return KeyAction::pass;
}

QuickCompanion::Paste QuickCompanion::pasteFrom(const QMimeData* data) {
    Paste paste;
    if (!data) return paste;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        const bool allFiles =
            !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
        if (allFiles) {
            paste.files = urls;
            return paste;
        }
    }
    if (data->hasText() && !data->text().isEmpty()) return paste;
    const QByteArray png = data->data(QStringLiteral("image/png"));
    if (!png.isEmpty()) {
        paste.png = png;
        return paste;
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QBuffer buffer(&paste.png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) paste.png.clear();
    }
    return paste;
}

QString QuickCompanion::selectionCut(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < kSelectionLimit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

} // namespace pemmo
