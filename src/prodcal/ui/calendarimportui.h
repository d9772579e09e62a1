#pragma once
// Loading a published production calendar in the window: the file dialog, one confirmation
// that lists each year of the file (its working days and 40-hour norm against the built-in
// table, the totals the file states that its days do not give, the years whose files already
// have marks) with the choice to replace or keep those marks, and the import itself.

class QWidget;

namespace kv {
class kvCalendar;
}

namespace kv::ui {

// True when year files were written; the calendar has then reloaded the displayed year.
bool ImportCalendarFile(QWidget* parent, kvCalendar& calendar);

}  // namespace kv::ui
