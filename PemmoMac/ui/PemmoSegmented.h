#pragma once
// The application's segmented picker: a capsule track with one button per option and a raised
// capsule (the thumb) behind the selected one that slides to a newly selected option. The caller
// owns the selection (a Binding) and builds each option's label; `onSelect` hears every click,
// a click on the option already selected included. The glass variant draws in ink for tinted
// surfaces.
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "ui/Binding.h"
#include "ui/PemmoButton.h"

class QHBoxLayout;

namespace pemmo {

class AnimatedValue;

// The option-independent part: the track, the items, the thumb and its slide.
class PemmoSegmentedBase : public QWidget {
    Q_OBJECT

public:
    bool isOnGlass() const { return onGlass_; }
    int count() const { return int(items_.size()); }
    PemmoButton* item(int index) const { return items_.at(size_t(index)); }
    // The selected option's position, or -1 when the selection is not among the options.
    virtual int selectedIndex() const = 0;
    // Re-reads the selection after the caller changed it.
    void refresh();
    // The thumb's rectangle now (empty when no option is selected).
    QRectF thumbRect() const;
    // The label colour of an item.
    QColor labelColor(bool selected) const;

    // A one-line text label in the kit's font, for callers whose labels are texts.
    static QWidget* textLabel(const QString& text);

protected:
    PemmoSegmentedBase(bool onGlass, QWidget* parent);
    void build(int count);
    virtual QWidget* makeLabel(int index, bool selected) = 0;
    virtual void clicked(int index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLabels();
    QRectF itemRect(int index) const;

    bool onGlass_;
    QHBoxLayout* layout_;
    std::vector<PemmoButton*> items_;
    std::vector<QWidget*> holders_;
    int shownIndex_ = -2; // the selection the labels were built for
    int thumbFrom_ = -1;
    int thumbTo_ = -1;
    AnimatedValue* slide_;
};

template <typename Option>
class PemmoSegmented final : public PemmoSegmentedBase {
public:
    using LabelBuilder = std::function<QWidget*(const Option& option, bool isSelected)>;

    PemmoSegmented(std::vector<Option> options, Binding<Option> selection, bool onGlass,
                   std::function<void(const Option&)> onSelect, LabelBuilder label, QWidget* parent = nullptr)
        : PemmoSegmentedBase(onGlass, parent), options_(std::move(options)), selection_(std::move(selection)),
          onSelect_(std::move(onSelect)), label_(std::move(label)) {
        build(int(options_.size()));
    }

    const std::vector<Option>& options() const { return options_; }

    int selectedIndex() const override {
        const Option current = selection_.get();
        const auto it = std::find(options_.begin(), options_.end(), current);
        return it == options_.end() ? -1 : int(it - options_.begin());
    }

protected:
    QWidget* makeLabel(int index, bool selected) override { return label_(options_[size_t(index)], selected); }

    void clicked(int index) override {
        const Option option = options_[size_t(index)];
        if (!(selection_.get() == option)) {
            selection_.set(option);
            refresh();
        }
        if (onSelect_) onSelect_(option);
    }

private:
    std::vector<Option> options_;
    Binding<Option> selection_;
    std::function<void(const Option&)> onSelect_;
    LabelBuilder label_;
};

} // namespace pemmo
