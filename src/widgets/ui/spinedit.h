#pragma once
// An edit with up and down arrows whose text stays free. The calculator's day count is a text
// ("abc" or "12.5" are possible contents, filled in by the batches and cleaned by the calculation),
// so unlike QSpinBox this box never rewrites or rejects what is typed; the arrows step the whole
// number the text holds, within the range.

#include <QAbstractSpinBox>
#include <QString>

namespace kv::ui {

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit SpinEdit(QWidget* parent = nullptr);

    QString Text() const;
    // Fires Changed when the text differs from the present one.
    void SetText(const QString& text);
    // The whole number the text holds, 0 when it holds none.
    int Value() const;
    void SetValue(int value);
    // The range the arrows step in; both 0 means no limit.
    void SetRange(int minimum, int maximum);
    void SetMaxLength(int length);
    int MaxLength() const;
    // Whether the text is a whole number within the range (any whole number without a range).
    bool HoldsValueInRange() const;

    void stepBy(int steps) override;

  signals:
    // The text changed, typed or set by the program.
    void Changed();

  protected:
    StepEnabled stepEnabled() const override;

  private:
    int minimum_ = 0;
    int maximum_ = 0;
};

// The spin edits' height of 28 pixels, or what the font needs when it needs more.
void FixSpinHeight(QAbstractSpinBox& spin);

}  // namespace kv::ui
