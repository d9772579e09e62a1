/*
 * Picks the folder that holds the settings and year files, then checks or prepares it before use.
 * DataDirInputsFromProcess gathers the facts, ChooseDataDir turns them into a path and a kind, and
 * PrepareDataDir or CheckDataDirReadable answers with one message, empty on success. The kind
 * travels with the path because only a per-user folder may be created. An empty path is passed
 * along as a value and becomes an error only in those last two calls.
 */
#include "settings/datadir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "settings/datadir_system.h"
#include "settings/settings.h"
#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

bool HoldsDataFiles(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(datadir::PathOf(SettingsFilePath(dir)), ec)) return true;
    // A folder that cannot be listed sets ec, which ends the loop, and so counts as holding no
    // data files.
    for (fs::directory_iterator it(datadir::PathOf(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = datadir::Utf8Of(it->path().filename());
        // More than six characters means at least one between "YE" and ".ckv": "YE2024.ckv"
        // matches, "YE.ckv" does not.
        if (name.size() > 6 && name.compare(0, 2, "YE") == 0 &&
            name.compare(name.size() - 4, 4, ".ckv") == 0)
            return true;
    }
    return false;
}

std::string Problem(const DataDir& dir, std::string_view why) {
    if (dir.Path.empty())
        return KV_TEXT("Не удалось определить папку данных программы: ") + std::string(why);
    // The path is the file system's UTF-8; the message is code page 1251 like every other.
    return KV_TEXT("Папка данных \"") + Utf8ToCp1251(dir.Path) + KV_TEXT("\" недоступна: ") +
           std::string(why);
}

}  // namespace

std::string RunningProgramDir() {
    const std::string path = datadir::ProgramFile();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DataDirInputs DataDirInputsFromProcess(std::string_view given, std::string_view programDir) {
    DataDirInputs in;
    in.Given = given.empty() ? datadir::Environment(kDataDirVariable) : std::string(given);
    in.GivenBy = given.empty() ? kDataDirVariable : "--dir";
    in.ProgramDir = std::string(programDir);
    std::error_code ec;
    // If the current folder cannot be read, CurrentDir stays empty and ChooseDataDir leaves a
    // relative path relative.
    const std::u8string current = fs::current_path(ec).generic_u8string();
    in.CurrentDir.assign(current.begin(), current.end());
    datadir::FillPerUserInputs(in);
    return in;
}

bool IsPortableProgramDir(const std::string& programDir) {
    if (programDir.empty()) return false;
    // Data files already present win over the installed-copy test below. The write check comes
    // last because on Windows it makes a probe file, which an installed folder must not get.
    if (HoldsDataFiles(programDir)) return true;
    std::error_code ec;
    return fs::is_directory(datadir::PathOf(programDir), ec) &&
           !datadir::IsInstalledProgramDir(programDir) &&
           datadir::CheckFolder(programDir, true) == 0;
}

DataDir ChooseDataDir(const DataDirInputs& in) {
    if (!in.Given.empty()) {
        fs::path p = datadir::PathOf(in.Given);
        // With CurrentDir "/home/u", a given "../data" becomes "/home/data/": joined, normalized,
        // then closed with a slash.
        if (p.is_relative() && !in.CurrentDir.empty()) p = datadir::PathOf(in.CurrentDir) / p;
        return {WithSlash(datadir::Utf8Of(p.lexically_normal())), DataDirKind::Given, in.GivenBy};
    }
    if (IsPortableProgramDir(in.ProgramDir))
        return {WithSlash(in.ProgramDir), DataDirKind::Portable, {}};
    const std::string perUser = datadir::PerUserDir(in);
    if (perUser.empty()) return {"", DataDirKind::PerUser, {}};
    return {WithSlash(perUser), DataDirKind::PerUser, {}};
}

std::string CheckDataDirReadable(const DataDir& dir) {
    if (dir.Path.empty()) return Problem(dir, KV_TEXT("не задана домашняя папка (HOME)"));
    const int err = datadir::CheckFolder(dir.Path, false);
    if (err == ENOENT && dir.Kind == DataDirKind::Given)
        // Only the per-user folder is made by the programs; a folder named by the user must be
        // there already (a typing error must not start a second, empty set of year files).
        return KV_TEXT("Папка данных \"") + Utf8ToCp1251(dir.Path) + "\"" +
               (dir.GivenBy.empty() ? std::string()
                                    : KV_TEXT(", заданная в ") + dir.GivenBy + ",") +
               KV_TEXT(" не существует: создайте её или укажите другую папку");
    if (err == ENOTDIR) return Problem(dir, KV_TEXT("это не папка"));
    if (err != 0) return Problem(dir, SystemCause(err));
    return {};
}

std::string PrepareDataDir(const DataDir& dir, bool* created) {
    if (created) *created = false;
    if (dir.Path.empty()) return Problem(dir, KV_TEXT("не задана домашняя папка (HOME)"));
    if (dir.Kind == DataDirKind::PerUser) {
        // EEXIST is no failure here: the folder is normally there from an earlier run, and a plain
        // file of that name is caught as ENOTDIR by the check that follows.
        const int err = datadir::MakePrivateFolder(dir.Path);
        if (err == 0) {
            if (created) *created = true;
        } else if (err != EEXIST) {
            return Problem(dir, SystemCause(err));
        }
    }
    // The read check goes first because it has the specific messages for a missing given folder
    // and for a path that is no folder.
    if (std::string problem = CheckDataDirReadable(dir); !problem.empty()) return problem;
    if (const int err = datadir::CheckFolder(dir.Path, true); err != 0)
        return Problem(dir, SystemCause(err));
    return {};
}

}  // namespace kv
