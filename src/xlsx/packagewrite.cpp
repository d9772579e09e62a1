// A workbook's zip package written anew: the changed parts deflated (on a thread of their own
// while the next of the text is made) and the untouched entries copied as they are stored, with
// their attributes, order and the archive's comment.

#include "xlsx/xlsximpl.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "calendar/clock.h"

namespace kv {
namespace xlsx {

namespace {

void Put16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// How hard a changed part is packed: zlib's fast levels, which take a third of the time of its
// default for a fifth more on a sheet's text (the spreadsheet program packs it again when it
// next saves the workbook).
constexpr int kPackLevel = 2;

// Deflates what it is given, as it is given, onto the end of a string, and keeps the checksum
// and size of the text.
class DeflateWriter : public pugi::xml_writer {
  public:
    explicit DeflateWriter(std::string& out) : out_(out) {
        ok_ = deflateInit2(&z_, kPackLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        open_ = ok_;
    }
    ~DeflateWriter() override {
        if (open_) deflateEnd(&z_);
    }
    DeflateWriter(const DeflateWriter&) = delete;
    DeflateWriter& operator=(const DeflateWriter&) = delete;

    void write(const void* data, size_t size) override {
        const auto* bytes = static_cast<const Bytef*>(data);
        for (std::size_t done = 0; ok_ && done < size;) {
            const auto n = static_cast<uInt>(std::min<std::size_t>(size - done, 1u << 30));
            crc_ = crc32(crc_, bytes + done, n);
            Pump(bytes + done, n, Z_NO_FLUSH);
            done += n;
        }
        size_ += size;
    }
    bool Finish() {
        Pump(nullptr, 0, Z_FINISH);
        return ok_;
    }
    std::uint32_t Crc() const { return static_cast<std::uint32_t>(crc_); }
    std::uint64_t Size() const { return size_; }

  private:
    void Pump(const Bytef* in, uInt size, int flush) {
        if (!ok_) return;
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = size;
        for (;;) {
            const std::size_t used = out_.size();
            const std::size_t room = 64 * 1024;
            if (out_.capacity() < used + room) out_.reserve(std::max(used + room, used * 3 / 2));
            out_.resize(used + room);
            z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used);
            z_.avail_out = static_cast<uInt>(room);
            const int res = deflate(&z_, flush);
            out_.resize(used + room - z_.avail_out);
            if (res == Z_STREAM_END) return;
            if (res != Z_OK && res != Z_BUF_ERROR) {
                ok_ = false;
                return;
            }
            if (flush != Z_FINISH && z_.avail_in == 0 && z_.avail_out != 0) return;
        }
    }

    std::string& out_;
    z_stream z_{};
    bool ok_ = false;
    bool open_ = false;
    uLong crc_ = crc32(0, nullptr, 0);
    std::uint64_t size_ = 0;
};

// A DeflateWriter on a thread of its own: the text is packed while the next of it is being made.
// A few pieces at most wait between the two, so the memory stays that of a few pieces; a maker
// that gets ahead waits. Without a thread to be had, it packs as it is given.
class PipedDeflateWriter : public pugi::xml_writer {
  public:
    explicit PipedDeflateWriter(std::string& out) : packer_(out) {
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~PipedDeflateWriter() override { Stop(); }
    PipedDeflateWriter(const PipedDeflateWriter&) = delete;
    PipedDeflateWriter& operator=(const PipedDeflateWriter&) = delete;

    void write(const void* data, size_t size) override {
        if (!worker_.joinable()) {
            packer_.write(data, size);
            return;
        }
        std::string piece(static_cast<const char*>(data), size);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < kWaiting || failure_; });
        if (failure_) return;  // reported by Finish
        waiting_.push_back(std::move(piece));
        work_.notify_one();
    }
    // Packs the rest; a failure of the packer's (running out of memory) is thrown here.
    bool Finish() {
        Stop();
        if (failure_) std::rethrow_exception(failure_);
        return packer_.Finish();
    }
    std::uint32_t Crc() const { return packer_.Crc(); }
    std::uint64_t Size() const { return packer_.Size(); }

  private:
    static constexpr std::size_t kWaiting = 4;

    void Run() {
        for (;;) {
            std::string piece;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return !waiting_.empty() || done_; });
                if (waiting_.empty()) return;
                piece = std::move(waiting_.front());
                waiting_.pop_front();
            }
            room_.notify_one();
            try {
                packer_.write(piece.data(), piece.size());
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                waiting_.clear();
                room_.notify_all();
                return;
            }
        }
    }
    void Stop() {
        if (!worker_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        work_.notify_one();
        worker_.join();
    }

    DeflateWriter packer_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<std::string> waiting_;
    bool done_ = false;
    std::exception_ptr failure_;
    std::thread worker_;  // started in the constructor's body, once every member is there
};

}  // namespace

bool PackPart(const pugi::xml_document& doc, const std::string& afterDeclaration, std::string& zip,
              std::string& reason) {
    return PackText(
        [&](pugi::xml_writer& out, std::string&) {
            WritePart(doc, afterDeclaration, out);
            return true;
        },
        zip, reason);
}

bool PackText(const std::function<bool(pugi::xml_writer&, std::string&)>& produce, std::string& zip,
              std::string& reason, std::uint64_t packedGuess) {
    // The entry's name only serves to hold it; the package gives the part its own.
    constexpr std::string_view kName = "part.xml";
    constexpr std::size_t kLocal = 30, kCentral = 46, kEnd = 22;
    zip.assign(kLocal + kName.size(), '\0');
    // A fast level packs less tightly than the spreadsheet program did: half as much again.
    if (packedGuess > 0 && packedGuess < kMaxPartSize)
        zip.reserve(zip.size() + static_cast<std::size_t>(packedGuess + packedGuess / 2) +
                    kCentral + kName.size() + kEnd);
    PipedDeflateWriter writer(zip);
    if (!produce(writer, reason)) return false;
    if (!writer.Finish()) {
        reason = KV_TEXT("не удалось сжать часть");
        return false;
    }
    const std::uint64_t packed = zip.size() - kLocal - kName.size();
    if (writer.Size() >= 0xFFFFFFFFu || packed >= 0xFFFFFFFFu) {
        reason = KV_TEXT("часть слишком велика");
        return false;
    }
    // Stamped with the time of the save, as a part added to the package would be.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    LocalTimeOf(now, local);
    const std::uint32_t dosTime = static_cast<std::uint32_t>(
        (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    const std::uint32_t dosDate = static_cast<std::uint32_t>(
        (std::max(local.tm_year - 80, 0) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Header fields from "version needed" to the name's length, the same in both headers.
    const auto common = [&](std::size_t at) {
        Put16(zip, at, 20);  // version needed: deflate
        Put16(zip, at + 2, 0);
        Put16(zip, at + 4, 8);  // deflated
        Put16(zip, at + 6, dosTime);
        Put16(zip, at + 8, dosDate);
        Put32(zip, at + 10, writer.Crc());
        Put32(zip, at + 14, static_cast<std::uint32_t>(packed));
        Put32(zip, at + 18, static_cast<std::uint32_t>(writer.Size()));
        Put16(zip, at + 22, kName.size());
        Put16(zip, at + 24, 0);
    };
    Put32(zip, 0, 0x04034b50);
    common(4);
    zip.replace(kLocal, kName.size(), kName);
    const std::size_t central = zip.size();
    zip.resize(central + kCentral + kName.size() + kEnd, '\0');
    Put32(zip, central, 0x02014b50);
    Put16(zip, central + 4, 20);  // made by
    common(central + 6);
    // Comment length, disk, attributes and the local header's offset stay 0.
    zip.replace(central + kCentral, kName.size(), kName);
    const std::size_t end = central + kCentral + kName.size();
    Put32(zip, end, 0x06054b50);
    Put16(zip, end + 8, 1);
    Put16(zip, end + 10, 1);
    Put32(zip, end + 12, static_cast<std::uint32_t>(kCentral + kName.size()));
    Put32(zip, end + 16, static_cast<std::uint32_t>(central));
    return true;
}

bool BuildPackage(const std::string& original, const std::vector<PackedPart>& parts,
                  const std::string& drop, std::string& bytes, std::string& reason) {
    ZipPtr in = OpenZipBuffer(original, ZIP_RDONLY, reason);
    if (!in) return false;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* dst = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* out = dst ? zip_open_from_source(dst, ZIP_CREATE | ZIP_TRUNCATE, &ze) : nullptr;
    if (!out) {
        reason = ZipCause(&ze);
        zip_error_fini(&ze);
        if (dst) zip_source_free(dst);
        return false;
    }
    zip_error_fini(&ze);
    zip_source_keep(dst);  // outlives the archive, to be read back
    // Each packed part is an archive of its own, open until the new package is written.
    std::vector<ZipPtr> packed;
    for (const PackedPart& part : parts) {
        packed.push_back(OpenZipBuffer(part.Zip, ZIP_RDONLY, reason));
        if (!packed.back()) {
            zip_discard(out);
            zip_source_free(dst);
            return false;
        }
    }
    std::vector<bool> used(parts.size(), false);
    // Start 0 and length -1: the stored bytes, copied without unpacking.
    const auto add = [&](const char* entry, zip_source_t* s) {
        if (!s) return zip_int64_t{-1};
        const zip_int64_t index = zip_file_add(out, entry, s, 0);
        if (index < 0) zip_source_free(s);
        return index;
    };
    bool ok = true;
    const zip_int64_t entries = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; ok && i < entries; ++i) {
        const auto ui = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(in.get(), ui, ZIP_FL_ENC_RAW);
        if (!entry) {
            ok = false;
            break;
        }
        if (!drop.empty() && strcasecmp(entry, drop.c_str()) == 0) continue;
        std::size_t k = 0;
        while (k < parts.size() && parts[k].Name != entry) ++k;
        zip_int64_t index;
        if (k < parts.size()) {
            used[k] = true;
            index = add(entry, zip_source_zip(out, packed[k].get(), 0, 0, 0, -1));
        } else {
            index = add(entry, zip_source_zip(out, in.get(), ui, 0, 0, -1));
            // An entry kept without compression stays so; left to the default, libzip would
            // deflate it on the way through.
            zip_stat_t st;
            zip_stat_init(&st);
            if (index >= 0 && zip_stat_index(in.get(), ui, 0, &st) == 0 &&
                (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE)
                zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(in.get(), ui, 0, &system, &attributes) == 0)
            zip_file_set_external_attributes(out, static_cast<zip_uint64_t>(index), 0, system,
                                             attributes);
    }
    for (std::size_t k = 0; ok && k < parts.size(); ++k)
        if (!used[k] &&
            add(parts[k].Name.c_str(), zip_source_zip(out, packed[k].get(), 0, 0, 0, -1)) < 0)
            ok = false;
    int length = 0;
    if (const char* comment = zip_get_archive_comment(in.get(), &length, ZIP_FL_ENC_RAW);
        ok && comment && length > 0)
        zip_set_archive_comment(out, comment, static_cast<zip_uint16_t>(length));
    if (ok && zip_close(out) != 0) ok = false;
    if (!ok) {
        reason = ZipCause(out);
        zip_discard(out);
        zip_source_free(dst);
        return false;
    }
    zip_stat_t st;
    bool read = zip_source_stat(dst, &st) == 0 && zip_source_open(dst) == 0;
    if (read) {
        bytes.clear();
        if (st.valid & ZIP_STAT_SIZE) bytes.reserve(st.size);
        char buf[65536];
        for (;;) {
            const zip_int64_t n = zip_source_read(dst, buf, sizeof buf);
            if (n < 0) read = false;
            if (n <= 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        zip_source_close(dst);
    }
    if (!read) reason = ZipCause(zip_source_error(dst));
    zip_source_free(dst);
    return read;
}

}  // namespace xlsx
}  // namespace kv
