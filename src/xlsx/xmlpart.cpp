// The XML parts of a package: names without their prefix, the children of an element, the
// count attributes of lists, and a part written back as the bytes it is stored as.
#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <charconv>

namespace kv {
namespace xlsx {

std::string_view LocalName(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A file name in a message: code page 1251, in guillemets.
std::string Quoted(const std::string& path) {
    return KV_TEXT("«") + Utf8ToCp1251(path) + KV_TEXT("»");
}

bool ParseIndex(const char* text, std::size_t& value) {
    std::string_view s(text);
    if (s.empty()) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

namespace {

// Passes the text on as it comes, with the kept line break put back after the declaration. The
// start is held back only until it is clear whether it is a declaration and where that ends.
class DeclarationWriter : public pugi::xml_writer {
  public:
    DeclarationWriter(pugi::xml_writer& sink, std::string_view after)
        : sink_(sink), after_(after), pending_(!after.empty()) {}

    void write(const void* data, size_t size) override {
        if (!pending_) {
            sink_.write(data, size);
            return;
        }
        head_.append(static_cast<const char*>(data), size);
        constexpr std::string_view kOpen = "<?xml";
        const std::size_t n = std::min(head_.size(), kOpen.size());
        if (std::string_view(head_).substr(0, n) != kOpen.substr(0, n)) {
            Finish();
            return;
        }
        const auto end = head_.find("?>");
        if (end == std::string::npos) return;
        sink_.write(head_.data(), end + 2);
        sink_.write(after_.data(), after_.size());
        sink_.write(head_.data() + end + 2, head_.size() - end - 2);
        std::string().swap(head_);
        pending_ = false;
    }

    void Finish() {
        if (!head_.empty()) sink_.write(head_.data(), head_.size());
        std::string().swap(head_);
        pending_ = false;
    }

  private:
    pugi::xml_writer& sink_;
    std::string_view after_;
    bool pending_;
    std::string head_;
};

}  // namespace

void WritePart(const pugi::xml_document& doc, const std::string& afterDeclaration,
               pugi::xml_writer& sink) {
    DeclarationWriter writer(sink, afterDeclaration);
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    writer.Finish();
}

// Inserts an element named local (with the parent's prefix) before the first child whose local
// name is one of later, or at the end.
pugi::xml_node InsertOrdered(pugi::xml_node parent, std::string_view local,
                             std::initializer_list<std::string_view> later) {
    std::string name(parent.name());
    const auto colon = name.find(':');
    name = (colon == std::string::npos ? std::string() : name.substr(0, colon + 1)) +
           std::string(local);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        for (auto l : later)
            if (LocalName(c.name()) == l) return parent.insert_child_before(name.c_str(), c);
    }
    return parent.append_child(name.c_str());
}

std::vector<pugi::xml_node> ListEntries(pugi::xml_node list, std::string_view local) {
    std::vector<pugi::xml_node> entries;
    const auto entryIn = [&](pugi::xml_node branch) { return Child(branch, local); };
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = LocalName(c.name());
        if (name == local) {
            entries.push_back(c);
        } else if (name == "AlternateContent") {
            // One entry for the block: its (first) choice's, or else its fallback's.
            pugi::xml_node entry;
            for (pugi::xml_node b = c.first_child(); b && !entry; b = b.next_sibling())
                if (b.type() == pugi::node_element && LocalName(b.name()) == "Choice")
                    entry = entryIn(b);
            if (!entry) entry = entryIn(Child(c, "Fallback"));
            if (entry) entries.push_back(entry);
        }
    }
    return entries;
}

void SetCount(pugi::xml_node container, std::string_view childLocal) {
    const std::size_t n = ListEntries(container, childLocal).size();
    auto a = container.attribute("count");
    if (!a) a = container.append_attribute("count");
    a.set_value(static_cast<unsigned long long>(n));
}

}  // namespace xlsx

}  // namespace kv
