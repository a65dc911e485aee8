#pragma once
// The application's multi-line text input (the assistant bar, chat replies, notes, quick task
// entry). Return or keypad Enter submits; Shift+Return inserts a line break. It grows between its
// least and most lines and shows a placeholder while empty. Three chromes: glass (a rounded field
// on a glass plate), native (a rounded field tinted with the accent when focused) and bare.
//
// The field handles its own keys, so only the focused field ever acts on them.
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "ui/Tokens.h"

class QKeyEvent;

namespace pemmo {

class ComposerTextEdit;
class HUDPrefs;

class ComposerField final : public QWidget {
    Q_OBJECT

public:
    enum class Chrome { glass, native, bare };

    struct LineLimits {
        int least = 1;
        int most = 5;
    };

    // `placeholder` and `label` are shown as given (callers pass localized texts); an empty
    // `label` means the placeholder.
    ComposerField(const QString& placeholder, LineLimits lines, qreal textSize, FontWeight textWeight, Chrome chrome,
                  const QString& label = QString(), QWidget* parent = nullptr);
    ~ComposerField() override;

    // The text size in points before the reading scale (the panel's text size changes it).
    void setTextSize(qreal textSize);

    // Called when the user submits with Return. The field does not change its text.
    std::function<void()> onSubmit;

    QString text() const;
    void setText(const QString& text);
    Chrome chrome() const { return chrome_; }
    QPlainTextEdit* editor() const;
    // The effective focus: whether the text editor has the keyboard focus.
    bool isFocused() const;
    // The caller's focus: true focuses the editor, false takes the focus away.
    void setFocused(bool focused);
    // The number of lines the field is sized for now (within its limits).
    int visibleLines() const;
    // The focus transition's progress, 0 unfocused to 1 focused.
    double focusProgress() const { return focusProgress_; }

    // The chrome's colours for a focus progress (0…1) in an environment.
    struct ChromeColors {
        QColor fill;
        QColor border;
        QColor placeholder;
        QColor text;
    };
    static ChromeColors chromeColors(Chrome chrome, double focus, const ViewEnvironment& environment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ComposerTextEdit;
    void editorFocusChanged(bool focused);
    void submit();
    void applyStyle();
    void updateHeight();
    int editorHeightFor(int lines) const;

    ComposerTextEdit* edit_;
    QPointer<HUDPrefs> prefs_; // the panel opacity the glass chrome follows
    Chrome chrome_;
    LineLimits lines_;
    qreal textSize_;
    FontWeight textWeight_;
    double focusProgress_ = 0;
    QVariantAnimation focusAnimation_;
};

// Called after showing a window: unless the user is editing text in it, no control keeps the
// keyboard focus. Runs from the event loop; a window closed or destroyed by then is left alone.
void resignFocusUnlessEditingText(QWidget* window);

} // namespace pemmo
