#pragma once
// Flat cursor payloads: a JSON object from file path to fingerprint text, as `jsonString` writes
// it (compact, keys in byte order, "/" escaped). Part of AdapterSupport (include AdapterSupport.h).
//
// An import with nothing changed reads and writes one entry per file, tens of thousands for a
// large store, so both directions work on the JSON text itself: reading looks paths up in the
// payload without decoding it (a payload in any other form is parsed whole, so every valid payload
// reads the same), and writing appends the entries without building a JSON value.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolva::FingerprintPayload {

class FingerprintLookup {
public:
    // The entries of a payload; none for an absent payload or one that is not an object whose
    // values are all texts. Keeps views into `payload`, which must outlive the lookup.
    explicit FingerprintLookup(const std::string* payload);
    // Its entries are views into the payload or into itself: it stays where it was made.
    FingerprintLookup(const FingerprintLookup&) = delete;
    FingerprintLookup& operator=(const FingerprintLookup&) = delete;

    bool empty() const { return entries_.empty(); }
    // How many paths have an entry.
    std::size_t size() const { return entries_.size(); }
    // Whether the payload is in the form fingerprintPayload writes, its entries' views lying in it.
    bool inWrittenForm() const { return rewritten_.empty() && !entries_.empty(); }

    // The fingerprint text recorded for the path (of two entries for one path, the later); absent
    // when there is none. Cost: the path's JSON text and one hash lookup.
    std::optional<std::string_view> find(std::string_view path) const;

private:
    bool readWritten(std::string_view payload);
    void readParsed(std::string_view payload);

    std::string rewritten_;  // of a payload in another form: its keys and values as written here
    std::unordered_map<std::string_view, std::string_view> entries_;  // by the quoted text of the path
};

// The payload of these path → fingerprint entries: what `jsonString` gives for the same map. The
// entries need not be sorted; their paths are unique.
std::string fingerprintPayload(std::vector<std::pair<std::string_view, std::string>> entries);

// `previous` with the fingerprints of some of its entries replaced, every other byte kept: for a
// payload in the written form whose paths are those of the entries a new payload is made of, this
// is what fingerprintPayload gives for them, at the cost of a copy instead of writing tens of
// thousands of entries again. Each replacement names an entry's fingerprint by the view that
// FingerprintLookup::find gave for it in a lookup of `previous`, and gives its new fingerprint.
// Absent when a view is not a quoted value within `previous` (a lookup of a payload in another form
// views its own copy) or two name the same entry.
std::optional<std::string> payloadWithFingerprintsReplaced(
    std::string_view previous, std::vector<std::pair<std::string_view, std::string_view>> replacements);

}  // namespace tolva::FingerprintPayload
