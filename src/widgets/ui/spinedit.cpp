/*
 * Keeps the line edit's text as the only state besides the range: the value is parsed from the
 * text at each call, and stepping writes a new number back through SetText, which raises Changed.
 */
#include "widgets/ui/spinedit.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

#include "calendar/datetext.h"
#include "text/strings.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Changed);
}

QString SpinEdit::Text() const {
    return lineEdit()->text();
}

void SpinEdit::SetText(const QString& text) {
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

int SpinEdit::Value() const {
    return DayCountValue(From(Text()));
}

void SpinEdit::SetValue(int value) {
    SetText(QString::number(value));
}

// minimum must not exceed maximum, since stepBy passes both to std::clamp. The present text stays
// as it is, even when outside the new range.
void SpinEdit::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

void SpinEdit::SetMaxLength(int length) {
    lineEdit()->setMaxLength(length);
}

int SpinEdit::MaxLength() const {
    return lineEdit()->maxLength();
}

bool SpinEdit::HoldsValueInRange() const {
    std::int32_t v = 0;
    if (!ParseInt32(TrimmedCopy(From(Text())), v)) return false;
    return (minimum_ == 0 && maximum_ == 0) || (v >= minimum_ && v <= maximum_);
}

void SpinEdit::stepBy(int steps) {
    // Added in 64 bits, so a step at the edge of int cannot overflow before the clamp. With a
    // range of 1 to 31, a step up from 31 stays at 31.
    long long next = static_cast<long long>(Value()) + steps;
    long long lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    if (minimum_ != 0 || maximum_ != 0) {
        lo = minimum_;
        hi = maximum_;
    }
    SetValue(static_cast<int>(std::clamp(next, lo, hi)));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    // Both arrows stay enabled at the ends of the range; stepBy does the limiting.
    return StepUpEnabled | StepDownEnabled;
}

void FixSpinHeight(QAbstractSpinBox& spin) {
    spin.setMinimumHeight(0);
    spin.setMaximumHeight(QWIDGETSIZE_MAX);
    spin.setFixedHeight(std::max(28, spin.minimumSizeHint().height()));
}

}  // namespace kv::ui
