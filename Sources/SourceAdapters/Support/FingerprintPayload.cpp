#include "SourceAdapters/Support/FingerprintPayload.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"

namespace tolva::FingerprintPayload {

namespace {

// Walks a payload in the written form: an object of quoted texts whose escapes are those the writer
// makes (`\"`, `\\`, `\/`, `\b`, `\f`, `\n`, `\r`, `\t`; "/" always escaped), so that each key's
// text is the one the writer gives its path, and values without escapes, so that each value's text
// is its value. Anything else stops the walk.
class WrittenPayload {
public:
    explicit WrittenPayload(std::string_view text) : text_(text) {}

    // Calls `entry(quotedKey, value)` for each member in order; false when the payload is not in
    // the written form (the entries given so far then mean nothing).
    template <class Entry>
    bool forEach(const Entry& entry) {
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                const std::size_t keyStart = i_;
                if (!quoted(true)) return false;
                const std::string_view key = text_.substr(keyStart, i_ - keyStart);
                skipSpace();
                if (!take(':')) return false;
                skipSpace();
                const std::size_t valueStart = i_;
                if (!quoted(false)) return false;
                entry(key, text_.substr(valueStart + 1, i_ - valueStart - 2));
                skipSpace();
                if (take('}')) break;
                if (!take(',')) return false;
                skipSpace();
            }
        }
        skipSpace();
        return i_ == text_.size() && (!nonASCII_ || text::isValidUTF8(text_));
    }

private:
    void skipSpace() {
        while (i_ < text_.size() && text_[i_] != '\0' && std::strchr(" \t\n\r", text_[i_])) ++i_;
    }

    bool take(char c) {
        if (i_ >= text_.size() || text_[i_] != c) return false;
        ++i_;
        return true;
    }

    // A quoted text at the position, with the writer's escapes (none at all for `escapes` false).
    bool quoted(bool escapes) {
        if (!take('"')) return false;
        for (; i_ < text_.size(); ++i_) {
            const auto c = static_cast<unsigned char>(text_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (!escapes || ++i_ >= text_.size() || text_[i_] == '\0' ||
                    !std::strchr("\"\\/bfnrt", text_[i_]))
                    return false;
            } else if (c < 0x20 || c == '/') {
                return false;
            } else if (c >= 0x80) {
                nonASCII_ = true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t i_ = 0;
    bool nonASCII_ = false;
};

}  // namespace

FingerprintLookup::FingerprintLookup(const std::string* payload) {
    if (!payload) return;
    if (!readWritten(*payload)) {
        entries_.clear();
        readParsed(*payload);
    }
}

bool FingerprintLookup::readWritten(std::string_view payload) {
    return WrittenPayload(payload).forEach(
        [&](std::string_view key, std::string_view value) { entries_.insert_or_assign(key, value); });
}

// Any other valid payload: its keys and values are written again as this writer writes them.
void FingerprintLookup::readParsed(std::string_view payload) {
    const auto document = parseJsonDocument(payload);
    if (!document || !document->is_object()) return;
    for (const auto& [path, value] : document->items()) {
        if (!value.is_string()) return;
    }
    std::vector<std::size_t> ends;
    for (const auto& [path, value] : document->items()) {
        appendJsonString(rewritten_, path);
        ends.push_back(rewritten_.size());
        rewritten_ += value.get_ref<const std::string&>();
        ends.push_back(rewritten_.size());
    }
    const std::string_view text = rewritten_;
    for (std::size_t i = 0, start = 0; i < ends.size(); i += 2) {
        entries_.emplace(text.substr(start, ends[i] - start), text.substr(ends[i], ends[i + 1] - ends[i]));
        start = ends[i + 1];
    }
}

std::optional<std::string_view> FingerprintLookup::find(std::string_view path) const {
    // The keys of a readable payload are valid UTF-8: no other path has an entry.
    if (entries_.empty() || !text::isValidUTF8(path)) return std::nullopt;
    thread_local std::string key;
    key.clear();
    appendJsonString(key, path);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::string fingerprintPayload(std::vector<std::pair<std::string_view, std::string>> entries) {
    const auto byPath = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), byPath))
        std::sort(entries.begin(), entries.end(), byPath);
    // Tens of thousands of entries are written in slices side by side, then joined.
    constexpr std::size_t kEntriesPerSlice = 2048;
    const std::size_t slices =
        std::max<std::size_t>(1, (entries.size() + kEntriesPerSlice - 1) / kEntriesPerSlice);
    std::vector<std::string> texts(slices);
    runSideBySide(slices, [&](std::size_t slice) {
        const std::size_t begin = slice * kEntriesPerSlice;
        const std::size_t end = std::min(entries.size(), begin + kEntriesPerSlice);
        std::string& text = texts[slice];
        std::size_t size = 0;
        for (std::size_t i = begin; i < end; ++i) {
            size += entries[i].first.size() + entries[i].first.size() / 8 + entries[i].second.size() + 8;
        }
        text.reserve(size);
        for (std::size_t i = begin; i < end; ++i) {
            if (i > 0) text += ',';
            appendJsonString(text, entries[i].first);
            text += ':';
            appendJsonString(text, entries[i].second);
        }
    });
    std::size_t size = 2;
    for (const std::string& text : texts) size += text.size();
    std::string payload;
    payload.reserve(size);
    payload += '{';
    for (const std::string& text : texts) payload += text;
    payload += '}';
    return payload;
}

std::optional<std::string> payloadWithFingerprintsReplaced(
    std::string_view previous, std::vector<std::pair<std::string_view, std::string_view>> replacements) {
    const auto address = [](std::string_view view) { return reinterpret_cast<std::uintptr_t>(view.data()); };
    const auto offset = [&](std::string_view view) { return std::size_t(address(view) - address(previous)); };
    for (const auto& [old, fingerprint] : replacements) {
        if (address(old) <= address(previous) ||
            address(old) + old.size() >= address(previous) + previous.size() ||
            previous[offset(old) - 1] != '"' || previous[offset(old) + old.size()] != '"')
            return std::nullopt;
    }
    std::sort(replacements.begin(), replacements.end(),
              [&](const auto& a, const auto& b) { return address(a.first) < address(b.first); });
    std::string payload;
    payload.reserve(previous.size() + previous.size() / 64);
    std::size_t copied = 0;  // the bytes of `previous` before this are in the payload
    for (const auto& [old, fingerprint] : replacements) {
        const std::size_t quote = offset(old) - 1;
        if (quote < copied) return std::nullopt;  // the same entry twice
        payload.append(previous.substr(copied, quote - copied));
        appendJsonString(payload, fingerprint);
        copied = offset(old) + old.size() + 1;
    }
    payload.append(previous.substr(copied));
    return payload;
}

}  // namespace tolva::FingerprintPayload
