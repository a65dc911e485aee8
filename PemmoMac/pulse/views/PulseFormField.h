#pragma once
// The labelled multi-line text field of the work views (a proposal's fields, the memory form, the
// promised action): a plain field that grows with its text between its least and most lines,
// whose placeholder and accessible name are its title, on a faint rounded plate.
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/ComposerField.h"

namespace pemmo {

class PulseFormField final : public QWidget {
    Q_OBJECT

public:
    PulseFormField(const QString& title, ComposerField::LineLimits lines, QWidget* parent = nullptr);

    // Called with the text after each edit by the user (not after setText).
    std::function<void(const QString&)> onChanged;

    QString title() const { return title_; }
    QString text() const;
    void setText(const QString& text);
    ComposerField* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    ComposerField* field_;
    bool settingText_ = false;
};

} // namespace pemmo
