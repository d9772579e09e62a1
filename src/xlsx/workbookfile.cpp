/*
 * Runs a batch on a workbook loaded afresh from the session's path, then saves it if the batch
 * changed anything. The session carries the backup state from one run to the next, and both entry
 * points refuse a file that does not load or is read-only.
 */
#include "xlsx/workbookfile.h"

#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace kv {

namespace {

std::string Quoted(const std::string& path) {
    return KV_TEXT("«") + Utf8ToCp1251(path) + KV_TEXT("»");
}

std::string ReadOnlyMessage(const std::string& path) {
    return KV_TEXT("Файл книги ") + Quoted(path) +
           KV_TEXT(
               " доступен только для чтения; результаты в нем сохранить нельзя. Снимите "
               "запрет записи или выберите другую книгу.");
}

}  // namespace

bool RunWorkbookBatch(WorkbookSession& session, const WorkbookBatch& batch, std::string& error) {
    if (session.Path.empty()) {
        error = NoWorkbookOpenMessage();
        return false;
    }
    XlsxWorkbook workbook;
    if (!workbook.Load(session.Path, error)) return false;
    // Tested before the batch, so no calculation is spent on results that could not be stored.
    if (FileIsReadOnly(session.Path)) {
        error = ReadOnlyMessage(session.Path);
        return false;
    }
    session.Stored = false;
    if (!batch(workbook, error)) return false;
    // Nothing changed: neither the workbook nor a copy of it is written.
    if (!workbook.Changed()) return true;
    if (!workbook.Save(error, session.CopyKept ? std::string() : WorkbookBackupPath(session.Path)))
        return false;
    // Only the first successful save passes a backup path; later ones pass an empty one, so the
    // path recorded here must not be overwritten.
    if (!session.CopyKept) session.BackupPath = workbook.BackupWritten();
    session.CopyKept = true;
    session.Stored = true;
    return true;
}

bool CheckWorkbookFile(const std::string& path, std::string& error) {
    XlsxWorkbook workbook;
    if (!workbook.Load(path, error)) return false;
    if (FileIsReadOnly(path)) {
        error = ReadOnlyMessage(path);
        return false;
    }
    return true;
}

}  // namespace kv
